#pragma once

#include <memory>
#include <string>

#include "engine/audio/audio.h"
#include "engine/core/component.h"

namespace engine {

// One sound a scene plays: from a button's or a timeline's event (the action "Play"), or each
// time its object is shown (`PlayOnEnable`).
class SoundEffect final : public Behaviour {
 public:
  std::shared_ptr<const SoundClip> Sound;
  float Volume = 1.0f;
  bool PlayOnEnable = false;

  void Play();

 protected:
  void OnEnable() override;
};

// The music loop of a scene. The same clip in the next scene plays on without a break; it is
// ducked while time stands still, and comes back with time's pace.
class MusicLoop final : public Behaviour {
 public:
  std::shared_ptr<const SoundClip> Sound;
  float Volume = 0.35f;
  // The share of `Volume` left while time is stopped.
  float DuckedVolume = 0.35f;

  float CurrentVolume() const;

 protected:
  void OnEnable() override;
  void Update() override;
};

// The sounds of a thrown ball, from what it touches: something with a `CatcherType` component
// (itself or a parent) either keeps the ball (it is now inside that catcher: `Caught`) or pushes
// it away (`BeatenOff`); something with a `GoalType` component is a miss (`Missed`). Only the
// first of these plays. It sits after the component that decides, on the same object, so the
// decision is made when it looks.
class ContactSounds final : public Behaviour {
 public:
  std::string CatcherType = "Player";
  std::string GoalType = "AreaHit";
  std::shared_ptr<const SoundClip> Caught;
  std::shared_ptr<const SoundClip> BeatenOff;
  std::shared_ptr<const SoundClip> Missed;
  float Volume = 1.0f;

  void OnTriggerEnter(Collider& other) override;

 protected:
  void Awake() override;

 private:
  const TypeInfo* catcher_ = nullptr;
  const TypeInfo* goal_ = nullptr;
  bool done_ = false;
};

void RegisterAudioTypes();

}  // namespace engine
