/*
 * Connects scene objects to the shared Audio: a sound played on request or when enabled, a music
 * loop whose volume follows the time scale, and a sound chosen by what an object touches.
 * RegisterAudioTypes enters the three components, with their fields, in the type registry.
 */
#include "engine/audio/sound_components.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/colliders.h"

namespace engine {

void SoundEffect::Play() {
  Audio::Play(Sound.get(), Volume);
}

void SoundEffect::OnEnable() {
  if (PlayOnEnable) Play();
}

// Blends from the ducked share to the full volume as time speeds up: with both values at 0.35, a
// time scale of 0 gives 0.1225, 0.5 gives about 0.236 and 1 gives 0.35. The clamp keeps faster
// time from going above Volume.
float MusicLoop::CurrentVolume() const {
  const float pace = std::clamp(Time::timeScale(), 0.0f, 1.0f);
  return Volume * (DuckedVolume + (1.0f - DuckedVolume) * pace);
}

void MusicLoop::OnEnable() {
  if (Sound) Audio::PlayMusic(Sound, CurrentVolume());
}

void MusicLoop::Update() {
  // Leaves the volume alone while some other clip is the music.
  if (Sound && Audio::music() == Sound.get()) Audio::SetMusicVolume(CurrentVolume());
}

// Looks the types up once, so contacts need no search by name. An empty name switches its check
// off silently; an unknown one does so with a warning.
void ContactSounds::Awake() {
  const auto find = [this](const std::string& name) -> const TypeInfo* {
    if (name.empty()) return nullptr;
    const TypeInfo* type = TypeRegistry::Instance().Find(name);
    if (!type) {
      Log::Warning("ContactSounds on '" + sceneObject().Path() + "': no component type '" + name +
                   "'");
    }
    return type;
  };
  catcher_ = find(CatcherType);
  goal_ = find(GoalType);
}

void ContactSounds::OnTriggerEnter(Collider& other) {
  if (done_) return;
  // The goal is tested first, so an object that has both types counts as a miss. Only the touched
  // object itself is asked, not its parents.
  if (goal_ && goal_->FindOn(other.sceneObject())) {
    done_ = true;
    Audio::Play(Missed.get(), Volume);
    return;
  }
  if (!catcher_) return;
  for (Node* n = &other.node(); n; n = n->parent()) {
    if (!catcher_->FindOn(n->sceneObject())) continue;
    done_ = true;
    bool kept = false;
    // The ball was kept if the node that carries the catcher is now one of its own ancestors.
    for (Node* up = node().parent(); up && !kept; up = up->parent()) kept = up == n;
    Audio::Play(kept ? Caught.get() : BeatenOff.get(), Volume);
    return;
  }
}

void RegisterAudioTypes() {
  auto& registry = TypeRegistry::Instance();
  registry.Register<SoundEffect>("SoundEffect")
      .Field("Sound", &SoundEffect::Sound)
      .Field("Volume", &SoundEffect::Volume)
      .Field("PlayOnEnable", &SoundEffect::PlayOnEnable)
      .Action("Play", &SoundEffect::Play);
  registry.Register<MusicLoop>("MusicLoop")
      .Field("Sound", &MusicLoop::Sound)
      .Field("Volume", &MusicLoop::Volume)
      .Field("DuckedVolume", &MusicLoop::DuckedVolume);
  registry.Register<ContactSounds>("ContactSounds")
      .Field("CatcherType", &ContactSounds::CatcherType)
      .Field("GoalType", &ContactSounds::GoalType)
      .Field("Caught", &ContactSounds::Caught)
      .Field("BeatenOff", &ContactSounds::BeatenOff)
      .Field("Missed", &ContactSounds::Missed)
      .Field("Volume", &ContactSounds::Volume);
}

}  // namespace engine
