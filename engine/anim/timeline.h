#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/clip.h"
#include "engine/core/component.h"
#include "engine/core/engine.h"
#include "engine/core/member_module.h"
#include "engine/core/type_registry.h"

namespace engine {

// A timeline asset: transform tracks and signal markers over a duration.
struct TimelineData {
  struct Marker {
    float time = 0.0f;
    std::string signal;
  };
  float duration = 0.0f;
  std::vector<Track> tracks;
  std::vector<Marker> markers;  // sorted by time
};

std::shared_ptr<const TimelineData> LoadTimelineAsset(const std::string& path);
// The most tracks of any timeline read so far: a director makes room for that many at load, since
// a script may hand it any timeline the scene refers to.
std::size_t MostTimelineTracks();

template <>
struct FieldTraits<std::shared_ptr<const TimelineData>> {
  static const std::shared_ptr<const FieldType>& Get();
};

// What a director does past the end of its timeline.
enum class DirectorWrapMode { Hold, Loop, None };

template <>
struct EnumNames<DirectorWrapMode> {
  static constexpr const char* kTypeName = "DirectorWrapMode";
  static constexpr const char* kNames[] = {"Hold", "Loop", "None"};
};

// Answers a timeline's signal marker: when a director on the same object passes a marker named
// `signal`, `reaction` is invoked.
class SignalReceiver final : public Component {
 public:
  std::string signal;
  SceneEvent reaction;
};

// Plays a timeline asset in scaled time. Track paths are relative to the director's object, or
// scene paths when they start with "/". Disabled, it stops driving the scene.
class TimelineDirector final : public Component {
 public:
  std::shared_ptr<const TimelineData> playableAsset;
  bool playOnAwake = false;
  DirectorWrapMode wrapMode = DirectorWrapMode::Hold;

  void Play();
  void Play(std::shared_ptr<const TimelineData> asset);
  void Stop();
  void Pause() { playing_ = false; }
  bool playing() const { return playing_; }
  double time() const { return time_; }

  void Advance(float dt);

 protected:
  void Prepare() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void FireMarkers(double from, double to, bool includeFrom);
  Binding binding_;
  std::vector<Ref<SignalReceiver>> receivers_;  // while a marker's reactions run
  bool firing_ = false;
  const TimelineData* bound_ = nullptr;
  double time_ = 0.0;
  bool playing_ = false;
  bool started_ = false;
  bool registered_ = false;
  bool awakePlayed_ = false;
};

class TimelineModule final : public MemberModule<TimelineDirector> {
 public:
  explicit TimelineModule(Engine& engine) {}
  int order() const override { return 300; }
  void Animate(float scaledDelta, float unscaledDelta) override {
    ForEach([&](TimelineDirector& d) { d.Advance(scaledDelta); });
  }
};

}  // namespace engine
