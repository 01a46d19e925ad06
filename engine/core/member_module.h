#pragma once

#include <algorithm>
#include <vector>

#include "engine/core/engine.h"

namespace engine {

// A frame-loop module that runs one step for each component that joined it, in joining order.
// Leaving during a frame only clears the slot, so a step that makes another member leave never
// shifts the list under the loop; the holes close after the loop.
template <class T>
class MemberModule : public EngineModule {
 public:
  void Add(T& member) {
    if (std::find(members_.begin(), members_.end(), &member) == members_.end()) {
      members_.push_back(&member);
      if (promised_ > 0) --promised_;
    }
  }
  // Promises are for the scene being loaded: the next one makes its own.
  void SceneUnloading(Scene&) override { promised_ = 0; }
  // Makes room for one more member to come (a component of a scene being loaded, first enabled
  // in play), so that its Add does not allocate then.
  void Promise() {
    ++promised_;
    const std::size_t want = members_.size() + promised_;
    if (want > members_.capacity()) members_.reserve(std::max(want, 2 * members_.capacity()));
  }
  void Remove(T& member) {
    auto it = std::find(members_.begin(), members_.end(), &member);
    if (it == members_.end()) return;
    *it = nullptr;
    holes_ = true;
  }

 protected:
  template <class Step>
  void ForEach(Step&& step) {
    const std::size_t n = members_.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (T* member = members_[i]) step(*member);
    }
    if (holes_) {
      std::erase(members_, nullptr);
      holes_ = false;
    }
  }

 private:
  std::vector<T*> members_;
  std::size_t promised_ = 0;
  bool holes_ = false;
};

}  // namespace engine
