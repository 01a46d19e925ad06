#include "app/bot/moments.h"

#include "app/bot/eyes.h"
#include "gameplay/ball_controller.h"
#include "gameplay/ragdoll_controller.h"

namespace app::bot {

namespace {

// Frames after the ball leaves the thrower's hand, and after the character falls, until the
// picture a player remembers of the throw and of the ragdoll.
constexpr int kThrowFrames = 6;
constexpr int kRagdollFrames = 45;

}  // namespace

int CountBalls() {
  return static_cast<int>(Shown<Project::Scripts::BallController>().size());
}

void LevelMoments::Begin() {
  *this = LevelMoments();
}

void LevelMoments::Continued(int ballsInFlight) {
  ballsInFlight_ = ballsInFlight;
  afterContinue_ = true;
}

void LevelMoments::Notice(const std::function<void(std::string_view)>& remember) {
  if (sinceThrow_ < 0) {
    for (auto* ball : Shown<Project::Scripts::BallController>()) {
      if (!ball->node().parent()) sinceThrow_ = 0;
    }
  } else if (sinceThrow_ < kThrowFrames && ++sinceThrow_ == kThrowFrames) {
    remember("throw");
  }
  if (afterContinue_ && !caughtSeen_ && CountBalls() < ballsInFlight_) {
    caughtSeen_ = true;
    remember("catch");
  }
  if (sinceRagdoll_ < 0) {
    for (auto* ragdoll : Shown<Project::Scripts::RagdollController>()) {
      if (const auto* animator = ragdoll->_animator.Value(); animator && !animator->enabled()) {
        sinceRagdoll_ = 0;
      }
    }
  } else if (sinceRagdoll_ < kRagdollFrames && ++sinceRagdoll_ == kRagdollFrames) {
    remember("ragdoll");
  }
}

}  // namespace app::bot
