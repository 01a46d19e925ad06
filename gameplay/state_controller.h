#pragma once

#include <memory>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/anim/clip.h"
#include "engine/anim/timeline.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "framework/di/injected_mono.h"
#include "framework/runtime/wait_system.h"
#include "framework/signal/signals.h"

namespace Project::Scripts {

class BallController;
class RagdollController;

// Conducts one level: waits for the start, runs the two throw steps, learns from the balls when
// every one is caught, and plays the finish (ragdoll, finish camera, finish animation, and the
// finish signal that becomes the result screen).
class StateController : public Template::Scripts::DI::SingleMono {
 public:
  using StateFinish = Template::Scripts::Signal::Records::StateController::StateFinish;
  using TriggerStep1 = Template::Scripts::Signal::Records::StateController::TriggerStep1;
  using TriggerStep2 = Template::Scripts::Signal::Records::StateController::TriggerStep2;
  using OnStartLevel = Template::Scripts::Signal::Records::StartMenu::OnStartLevel;
  using FinishSignal = Template::Scripts::Signal::Records::FinishLevelHandler::FinishSignal;

  static constexpr float kFinishSignalDelay = 2.0f;     // game seconds after the decision
  static constexpr float kFinishAnimationDelay = 3.0f;  // camera flight and "Dance"

  StateController();
  ~StateController() override;

  void OnSyncStart() override;
  void OnLevelStart(OnStartLevel);
  engine::Routine GameLoopRoutine();
  void CheckIfCaughtAllBalls();
  void OnFinish(StateFinish obj);
  // The visual finish; the same whatever the flag.
  void FinishStep(bool isWin);
  void OnFinishLevel(FinishSignal obj);
  void KillAllStates();

  inline static const int Left = engine::StringToHash("Left");

  Template::Scripts::DI::In<Template::Scripts::Runtime::WaitSystem> _wait{this};
  bool CatchBall = false;
  engine::Ref<engine::Animator> MainCharacterAnimation;
  engine::Ref<::Project::Scripts::RagdollController> RagdollController;
  engine::Ref<engine::TimelineDirector> Director;
  std::shared_ptr<const engine::TimelineData> Appear;
  float _timeToFinish = 0.0f;     // game seconds after the throw
  float _waitBeforeThrow = 0.0f;  // game seconds between the two throw steps
  std::vector<engine::Ref<BallController>> _ballControllers;

 private:
  // Names the level and the balls nothing decided.
  void WarnUndecided() const;

  // What each ball last said about being caught. A caught ball's controller destroys itself, so
  // its answer is kept here for the balls caught after it.
  std::vector<bool> _caughtSeen;
};

}  // namespace Project::Scripts
