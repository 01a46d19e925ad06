/*
 * Runs a level from its start signal to its finish. The start signal plays the intro and launches
 * a timed routine that goes through the two throw steps. From there a level ends in one of two
 * ways: a StateFinish signal stops the routine and schedules the result signal, or the routine
 * runs out of time and warns. Both ways share FinishStep, which drops the character into the
 * ragdoll and later starts the finish animation.
 */
#include "gameplay/state_controller.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "framework/signal/signal_bus.h"
#include "gameplay/ball_controller.h"
#include "gameplay/ik_modifier.h"
#include "gameplay/ragdoll_controller.h"
#include "services/settings/haptic_handler.h"
#include "services/utils/require.h"

namespace Project::Scripts {

using Template::Scripts::Utils::Require;

// Defaulted here rather than in the header, which only forward-declares BallController and
// RagdollController.
StateController::StateController() = default;
StateController::~StateController() = default;

void StateController::OnSyncStart() {
  _ballControllers.clear();
  for (BallController* ball : engine::FindObjectsOfType<BallController>()) {
    _ballControllers.emplace_back(ball);
  }
  // Runs parallel to _ballControllers: the same index means the same ball, so the two must be
  // refilled together. Balls created after this point are not tracked.
  _caughtSeen.assign(_ballControllers.size(), false);
  engine::Time::SetTimeScale(1.0f);
  Require(_signalBus, "StateController: the scene's signal bus")
      .Sub(this, &StateController::OnLevelStart)
      .Sub(this, &StateController::OnFinishLevel)
      .Sub(this, &StateController::OnFinish);
}

void StateController::OnLevelStart(OnStartLevel) {
  if (auto* director = Director.Get()) {
    director->Play(Appear);
  } else {
    engine::Log::Error("StateController: the intro timeline's Director is missing");
  }
  StartRoutine(GameLoopRoutine());
}

engine::Routine StateController::GameLoopRoutine() {
  // A weak reference, because the modifier may be destroyed during the wait; it is read again
  // after resuming.
  engine::Ref<IkModifier> ik;
  if (engine::Animator* animator = MainCharacterAnimation.Get()) {
    ik = animator->GetComponent<IkModifier>();
  }
  Require(_signalBus, "StateController: the scene's signal bus").Fire(TriggerStep1{});
  co_await engine::WaitForSeconds{_waitBeforeThrow};

  if (engine::Animator* animator = MainCharacterAnimation.Get()) {
    animator->SetTrigger(Left);
  } else {
    engine::Log::Error("StateController: MainCharacterAnimation is missing");
  }
  if (IkModifier* modifier = ik.Get()) modifier->ChangeIkWeight();
  Require(_signalBus, "StateController: the scene's signal bus").Fire(TriggerStep2{});
  // Counted from the throw, not from the level start: with waits of 2 and 5, the throw comes at 2
  // and the timeout at 7 game seconds.
  co_await engine::WaitForSeconds{_timeToFinish};

  // Reached only when nothing decided the level in time: the finish plays, but no result
  // screen follows. That is a level fault, never silent.
  WarnUndecided();
  FinishStep(false);
}

void StateController::WarnUndecided() const {
  std::string balls;
  for (std::size_t i = 0; i < _ballControllers.size(); ++i) {
    const BallController* ball = _ballControllers[i].Get();
    // Balls that no longer exist are passed over, so the warning names only living ones that were
    // not caught.
    if (!ball || _caughtSeen[i] || ball->_wasCaught) continue;
    balls += (balls.empty() ? "'" : ", '") + ball->sceneObject().Path() + "'";
  }
  engine::Log::Warning("StateController: level '" + sceneObject().scene().name() +
                       "' ended after " + std::to_string(_timeToFinish) +
                       " s with nothing decided; neither caught nor at a goal: " +
                       (balls.empty() ? std::string("no ball") : balls));
}

void StateController::CheckIfCaughtAllBalls() {
  // Every living ball's answer is taken before any is judged: a ball caught ahead of one listed
  // before it is gone by the next check, and only this copy still knows it was caught.
  for (std::size_t i = 0; i < _ballControllers.size(); ++i) {
    // With two balls, catching the second first gives {false, true} and no win. Once the first is
    // caught too, the flags are {true, true} and the win fires, even though the second ball is
    // gone. A ball destroyed without being seen caught keeps its false and blocks the win. An
    // empty list passes straight to the win.
    if (BallController* ball = _ballControllers[i].Get()) {
      _caughtSeen[i] = _caughtSeen[i] || ball->_wasCaught;
    }
  }
  for (std::size_t i = 0; i < _ballControllers.size(); ++i) {
    if (!_caughtSeen[i]) return;
  }
  Require(_signalBus, "StateController: the scene's signal bus").Fire(StateFinish{true});
  ::HapticHandler::SmallHaptic();
}

void StateController::OnFinish(StateFinish obj) {
  const bool isWin = obj.IsWin;
  // Ends the game loop, so its timeout cannot play the finish a second time.
  StopAllRoutines();
  engine::Time::SetTimeScale(1.0f);
  FinishStep(false);
  Require(_wait, "StateController: the WaitSystem")
      .WaitRoutine(kFinishSignalDelay, this, [this, isWin] {
        // The win flag is captured by value, since the signal object is gone when this runs. At 2
        // game seconds it comes before the finish animation at 3.
        Require(_signalBus, "StateController: the scene's signal bus")
            .Fire(FinishSignal{isWin, 0, false});
      });
}

void StateController::FinishStep(bool isWin) {
  (void)isWin;
  // The timeout path gets here without the reset in OnFinish. The delay below counts game seconds,
  // so at a scale of 0.5 its 3 seconds would last 6 real ones.
  engine::Time::SetTimeScale(1.0f);
  // A missing piece of the finish is logged and skipped: the rest of the finish, and the result
  // screen after it, still come.
  if (auto* ragdoll = RagdollController.Get()) {
    ragdoll->SetEnableRagdoll(true);
  } else {
    engine::Log::Error("StateController: the RagdollController is missing");
  }
  // Carries the same delay as the wait below, so listeners can time themselves to the start of the
  // animation.
  Require(_signalBus, "StateController: the scene's signal bus")
      .Fire(Template::Scripts::DI::Utils::OnTriggerFinishAnimation{kFinishAnimationDelay});
  if (auto* director = Director.Get()) director->SetEnabled(false);
  if (auto* wait = _wait.Value()) {
    wait->WaitRoutine(kFinishAnimationDelay, this, [this] {
      // Looked up again when the wait ends, as the ragdoll may have been destroyed meanwhile.
      if (auto* ragdoll = RagdollController.Get()) ragdoll->SetFinishAnimation();
    });
  } else {
    engine::Log::Error("StateController: the WaitSystem is missing");
  }
}

void StateController::OnFinishLevel(FinishSignal) {
  StopAllRoutines();
  engine::Time::SetTimeScale(1.0f);
}

// Registered as a scene action. It stops the level's routines and restores normal speed without
// playing the finish or sending a result.
void StateController::KillAllStates() {
  StopAllRoutines();
  engine::Time::SetTimeScale(1.0f);
}

}  // namespace Project::Scripts
