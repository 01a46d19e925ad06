/*
 * Drives a scene object from a timeline. Play binds the tracks to their targets and rewinds;
 * Advance then moves the clock, fires the markers it passed and writes the tracks at the new time.
 * Marker reactions can stop or replace the timeline, so playing_ and bound_ are checked again
 * before the tracks are written.
 */
#include "engine/anim/timeline.h"

#include <algorithm>
#include <cmath>

#include "engine/core/scene_object.h"

namespace engine {

void TimelineDirector::Prepare() {
  Engine::Current().Module<TimelineModule>().Promise();
  receivers_.reserve(sceneObject().components().size());
  std::size_t tracks = MostTimelineTracks();
  if (const TimelineData* data = playableAsset.get())
    tracks = std::max(tracks, data->tracks.size());
  binding_.targets.reserve(tracks);
}

void TimelineDirector::OnEnable() {
  // Room for the receivers a marker finds, made before play: there are never more than the
  // object's components.
  receivers_.reserve(sceneObject().components().size());
  Engine::Current().Module<TimelineModule>().Add(*this);
  registered_ = true;
  // Plays on the first such enable only. Disabling leaves playing_ and time_ alone, so a director
  // enabled again goes on from where it was.
  if (playOnAwake && !awakePlayed_) {
    awakePlayed_ = true;
    Play();
  }
}

void TimelineDirector::OnDisable() {
  if (registered_) {
    if (auto* m = Engine::Current().FindModule<TimelineModule>()) m->Remove(*this);
  }
  registered_ = false;
}

void TimelineDirector::OnDestroy() {
  OnDisable();
}

void TimelineDirector::Play(std::shared_ptr<const TimelineData> asset) {
  playableAsset = std::move(asset);
  Play();
}

void TimelineDirector::Play() {
  bound_ = playableAsset.get();
  time_ = 0.0;
  started_ = false;
  playing_ = bound_ != nullptr;
  if (bound_) Bind(bound_->tracks, sceneObject(), binding_);
}

void TimelineDirector::Stop() {
  playing_ = false;
  time_ = 0.0;
}

void TimelineDirector::FireMarkers(double from, double to, bool includeFrom) {
  for (const auto& m : bound_->markers) {
    const double t = m.time;
    // The start is normally left out because the step before already fired it: a marker at 0.5
    // fires in the step 0.25 to 0.5, not in 0.5 to 0.75. The first step after Play includes it, or
    // a marker at 0 would be lost.
    if ((includeFrom ? t >= from : t > from) && t <= to) {
      // Receivers are collected first: a reaction may add or remove components. The list is
      // the director's, kept for its room; a reaction that makes this director fire again
      // meanwhile gets one of its own.
      std::vector<Ref<SignalReceiver>> own;
      const bool nested = firing_;
      std::vector<Ref<SignalReceiver>>& receivers = nested ? own : receivers_;
      struct Firing {
        TimelineDirector& d;
        std::vector<Ref<SignalReceiver>>& list;
        bool nested;
        // Runs on the early return below too. A nested firing leaves firing_ set, as the outer one
        // is still walking receivers_.
        ~Firing() {
          list.clear();
          if (!nested) d.firing_ = false;
        }
      } firing{*this, receivers, nested};
      firing_ = true;
      receivers.clear();
      for (const auto& c : sceneObject().components()) {
        if (auto* r = dynamic_cast<SignalReceiver*>(c.get()); r && r->signal == m.signal) {
          receivers.emplace_back(r);
        }
      }
      for (std::size_t i = 0; i < receivers.size(); ++i) {
        if (SignalReceiver* live = receivers[i].Get()) {
          Engine::Current().Guard("timeline signal", [&] { live->reaction.Invoke(); });
        }
      }
      // A reaction may have stopped or replaced the timeline.
      if (!playing_ || bound_ != playableAsset.get()) return;
    }
  }
}

void TimelineDirector::Advance(float dt) {
  if (!playing_ || !bound_) return;
  const TimelineData* asset = bound_;
  const double from = time_;
  const bool first = !started_;
  started_ = true;
  double to = from + dt;
  const double duration = asset->duration;
  // With duration 2, a step of 0.5 from 1.75 fires up to 2, wraps to 0.25, then fires 0 through
  // 0.25.
  if (to >= duration && wrapMode == DirectorWrapMode::Loop && duration > 0.0) {
    FireMarkers(from, duration, first);
    if (!playing_ || bound_ != asset) return;
    to = std::fmod(to, duration);
    time_ = to;
    FireMarkers(0.0, to, true);
  } else {
    time_ = std::min(to, std::max(duration, 0.0));
    FireMarkers(from, time_, first);
  }
  if (!playing_ || bound_ != asset) return;
  Apply(asset->tracks, binding_, static_cast<float>(time_), sceneObject(), false);
  // Comes after Apply, so the final pose is written before the clock goes back to 0.
  if (to >= duration && wrapMode == DirectorWrapMode::None) Stop();
}

}  // namespace engine
