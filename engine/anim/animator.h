#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/anim/clip.h"
#include "engine/core/component.h"
#include "engine/core/engine.h"
#include "engine/core/member_module.h"
#include "engine/core/type_registry.h"

namespace engine {

// An animator asset: states of keyframed tracks and the transitions between them.
struct AnimatorController {
  struct State {
    std::string name;
    int hash = 0;
    float length = 1.0f;
    bool loop = false;
    int next = -1;  // the state that follows a non-looping state when it ends
    std::vector<Track> tracks;
  };
  struct Transition {
    int from = -1;  // -1: from any state
    int to = 0;
    int trigger = 0;  // hash; 0 when the transition waits for a parameter instead
    bool hasTrigger = false;
    int intParameter = 0;  // hash
    bool hasInt = false;
    int equals = 0;
  };
  std::vector<State> states;
  std::vector<Transition> transitions;
  std::vector<std::pair<int, int>> intDefaults;  // hash, value
  int defaultState = 0;

  int FindState(int hash) const;
};

// Reads an animator asset file; throws std::runtime_error naming the file and the problem.
std::shared_ptr<const AnimatorController> LoadAnimatorController(const std::string& path);

template <>
struct FieldTraits<std::shared_ptr<const AnimatorController>> {
  static const std::shared_ptr<const FieldType>& Get();
};

// Plays an animator asset on the nodes below it. Enabling plays from the default state;
// disabled, it writes nothing.
class Animator final : public Component {
 public:
  std::shared_ptr<const AnimatorController> controller;
  bool applyRootMotion = false;
  float speed = 1.0f;
  // Plays on real time, so it goes on while the game's time stands still (screen hints).
  bool unscaledTime = false;

  void SetTrigger(const std::string& name) { SetTrigger(StringToHash(name)); }
  void SetTrigger(int id);
  void ResetTrigger(const std::string& name) { ResetTrigger(StringToHash(name)); }
  void ResetTrigger(int id);
  void SetInteger(const std::string& name, int value) { SetInteger(StringToHash(name), value); }
  void SetInteger(int id, int value);
  int GetInteger(const std::string& name) const { return GetInteger(StringToHash(name)); }
  int GetInteger(int id) const;
  // Jumps to a state now.
  void Play(const std::string& stateName);

  // The current state's name hash (0 without a controller) and its name.
  int currentStateHash() const;
  const std::string& currentStateName() const;
  float stateTime() const { return time_; }

  // One step of playback; the animator module calls it each frame.
  void Advance(float dt);

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void Restart();
  void Enter(int state);
  void TakeTransitions();

  const AnimatorController* bound_ = nullptr;
  std::vector<Binding> bindings_;  // per state
  int state_ = -1;
  float time_ = 0.0f;
  std::vector<int> triggers_;
  std::vector<std::pair<int, int>> ints_;
  bool registered_ = false;
};

// Runs enabled animators in scaled time, or real time where they ask for it (order 200).
class AnimatorModule final : public MemberModule<Animator> {
 public:
  explicit AnimatorModule(Engine& engine) {}
  int order() const override { return 200; }
  void Animate(float scaledDelta, float unscaledDelta) override {
    ForEach([&](Animator& a) { a.Advance(a.unscaledTime ? unscaledDelta : scaledDelta); });
  }
};

// Registers Animator, TimelineDirector and SignalReceiver; safe to call more than once.
void RegisterAnimTypes();

}  // namespace engine
