/*
 * Checks a loaded scene for setup mistakes that would stop a level from being lost, paused or
 * finished properly, without playing it. ValidateLevel runs the checks one after another over the
 * same scene, and each adds readable lines to the shared warnings list. They do not depend on one
 * another's results, but some leave a case to another: the goal checks of the fairness code skip
 * an enemy without an area or collider because CheckThrows reports it.
 */
#include "gameplay/level_validation.h"

#include <algorithm>
#include <set>

#include "engine/anim/timeline.h"
#include "engine/core/scene_object.h"
#include "engine/physics/colliders.h"
#include "engine/physics/rigid_body.h"
#include "gameplay/ball_controller.h"
#include "gameplay/enemy.h"
#include "gameplay/level_fairness.h"
#include "gameplay/movable_on_mouse.h"
#include "gameplay/player.h"
#include "gameplay/prediction.h"
#include "gameplay/state_controller.h"

namespace Project::Scripts {

namespace {

// The ball must reach its goal (and so decide the level) before the fallback finish, which sends
// no result: the flight plus time for the ball to fall into the goal's volume.
constexpr float kFlightMargin = 0.5f;

// The call is matched by its type and action text, so renaming the method on Player without
// changing the scene data makes this false.
bool CallsEnterSlowMo(const engine::SceneEvent& event) {
  return std::any_of(event.calls.begin(), event.calls.end(), [](const engine::SceneCall& call) {
    return call.type == "Player" && call.action == "EnterSlowMo";
  });
}

// Reports one combined warning whichever part is wrong: no body, a body that is not kinematic, no
// collider, or a collider that is not a trigger.
void CheckBall(const engine::SceneObject& ball, const std::string& file,
               std::vector<std::string>& warnings) {
  const auto* rig = ball.GetComponent<engine::RigidBody>();
  const auto* collider = ball.GetComponent<engine::Collider>();
  if (!rig || !rig->isKinematic || !collider || !collider->isTrigger) {
    warnings.push_back(Where(file, ball) +
                       ": a ball needs a kinematic RigidBody and a trigger collider while it is "
                       "held and in flight");
  }
}

void CheckThrows(engine::Scene& scene, const std::string& file,
                 std::vector<std::string>& warnings) {
  // Balls come from two sources, the enemies' references and the BallController components, and
  // the set makes sure one found both ways is checked once. It is ordered by address, so the ball
  // warnings need not follow scene order.
  std::set<const engine::SceneObject*> balls;
  for (Enemy* enemy : AllOf<Enemy>(scene)) {
    const engine::SceneObject& object = enemy->sceneObject();
    if (const AreaHit* area = enemy->AreaHit.Get()) {
      if (!area->GetComponent<engine::Collider>()) {
        warnings.push_back(Where(file, object) + ": its goal area '" + area->sceneObject().Path() +
                           "' has no collider, so its ball can never lose the level");
      }
    } else {
      warnings.push_back(Where(file, object) + ": Enemy has no AreaHit to throw at");
    }
    if (const engine::Node* ball = enemy->Ball.Get()) {
      balls.insert(&ball->sceneObject());
    } else {
      warnings.push_back(Where(file, object) + ": Enemy has no Ball");
    }
  }
  for (BallController* ball : AllOf<BallController>(scene)) balls.insert(&ball->sceneObject());
  for (const engine::SceneObject* ball : balls) CheckBall(*ball, file, warnings);
}

// Compares each controller with the slowest throw in the scene, since one finish time must cover
// all of them. With flights of 1.5 and 2.0 s the need is 2.5 s; exactly 2.5 passes and 2.4 is
// reported. Without enemies only the margin is required.
void CheckTiming(engine::Scene& scene, const std::string& file,
                 std::vector<std::string>& warnings) {
  float longestFlight = 0.0f;
  for (Enemy* enemy : AllOf<Enemy>(scene)) {
    longestFlight = std::max(longestFlight, enemy->DurationOfBall);
  }
  const float needed = longestFlight + kFlightMargin;
  for (StateController* controller : AllOf<StateController>(scene)) {
    if (controller->_timeToFinish < needed) {
      warnings.push_back(Where(file, controller->sceneObject()) + ": _timeToFinish " +
                         Decimal(controller->_timeToFinish, 1) +
                         " s is shorter than the flight and its margin (" + Decimal(needed, 1) +
                         " s): the level would finish without a result; raise it to " +
                         Decimal(needed, 1) + " s");
    }
  }
}

// A second controller runs a second game loop: every throw step comes twice, and the ball is
// thrown again from wherever it is, after the line for the first throw was drawn.
void CheckOneController(engine::Scene& scene, const std::string& file,
                        std::vector<std::string>& warnings) {
  const std::vector<StateController*> controllers = AllOf<StateController>(scene);
  // Starts at the second entry, so none or one controller reports nothing, and three report two
  // warnings that both name the first.
  for (std::size_t i = 1; i < controllers.size(); ++i) {
    warnings.push_back(Where(file, controllers[i]->sceneObject()) +
                       ": a second StateController (the first is on '" +
                       controllers[0]->sceneObject().Path() +
                       "'), so every throw step comes twice");
  }
}

void CheckIntroTimeline(engine::Scene& scene, const std::string& file,
                        std::vector<std::string>& warnings) {
  for (StateController* controller : AllOf<StateController>(scene)) {
    const std::string where = Where(file, controller->sceneObject());
    const engine::TimelineDirector* director = controller->Director.Get();
    // Both are dereferenced below, so a controller lacking either is reported and skipped.
    if (!director || !controller->Appear) {
      warnings.push_back(where + ": StateController needs a Director and an Appear timeline");
      continue;
    }
    // A marker reaches the receivers on the director's own object.
    std::vector<engine::SignalReceiver*> receivers;
    director->sceneObject().GetComponents(receivers);
    // The pause needs a full chain: a marker on the timeline, a receiver listening for that
    // marker's signal, and a reaction that calls EnterSlowMo. One complete chain is enough; a
    // receiver on a child object would not be found.
    const bool pauses = std::any_of(
        controller->Appear->markers.begin(), controller->Appear->markers.end(),
        [&](const engine::TimelineData::Marker& marker) {
          return std::any_of(receivers.begin(), receivers.end(), [&](engine::SignalReceiver* r) {
            return r->signal == marker.signal && CallsEnterSlowMo(r->reaction);
          });
        });
    if (!pauses) {
      warnings.push_back(where +
                         ": no marker of the Appear timeline calls Player.EnterSlowMo, so the "
                         "level never pauses for the drag");
    }
  }
}

// Checks the tags and references that catching relies on. Body colliders must carry the "Player"
// tag while drag handles must not, which is why handles are left out of the first loop and tested
// the other way round further down.
void CheckCharacter(engine::Scene& scene, const std::string& file,
                    std::vector<std::string>& warnings) {
  for (Player* player : AllOf<Player>(scene)) {
    std::vector<engine::Collider*> colliders;
    player->sceneObject().GetComponentsInChildren(colliders, true);
    for (const engine::Collider* collider : colliders) {
      // A drag handle is the finger's, not the body's: it needs no tag.
      if (collider->GetComponentInParent<MovableOnMouse>()) continue;
      if (!collider->sceneObject().CompareTag("Player")) {
        warnings.push_back(Where(file, collider->sceneObject()) +
                           ": a collider of the character is not tagged \"Player\", so the "
                           "prediction line does not see it");
      }
    }
  }
  for (Player* player : AllOf<Player>(scene)) {
    for (std::size_t i = 0; i < player->Hands.size(); ++i) {
      // The index goes into the message because hands are list entries without an object path of
      // their own.
      if (!player->Hands[i].HandTransform) {
        warnings.push_back(Where(file, player->sceneObject()) + ": Hands[" + std::to_string(i) +
                           "] has no HandTransform, so it can hold no ball");
      }
    }
  }
  for (MovableOnMouse* handle : AllOf<MovableOnMouse>(scene)) {
    if (!handle->_ikObject) {
      warnings.push_back(Where(file, handle->sceneObject()) + ": drag handle has no _ikObject");
    }
    if (handle->sceneObject().CompareTag("Player")) {
      warnings.push_back(Where(file, handle->sceneObject()) +
                         ": drag handle is tagged \"Player\"; it is the finger's, not the "
                         "character's body, so it catches nothing and never turns the line green");
    }
  }
  for (Prediction* prediction : AllOf<Prediction>(scene)) {
    // The negated form also reports a NaN scale.
    if (!(prediction->_predictionScale > 0.0f)) {
      warnings.push_back(Where(file, prediction->sceneObject()) +
                         ": _predictionScale must be above 0, or no prediction line is built");
    }
  }
}

}  // namespace

// Only appends, so lines already in the list are kept, and a level with nothing to report leaves
// it unchanged.
void ValidateLevel(engine::Scene& scene, const std::string& file,
                   std::vector<std::string>& warnings) {
  CheckThrows(scene, file, warnings);
  CheckTiming(scene, file, warnings);
  CheckOneController(scene, file, warnings);
  CheckIntroTimeline(scene, file, warnings);
  CheckCharacter(scene, file, warnings);
  // The returned verdict is dropped here and its reasons remain only as text, so a caller that
  // goes on to play the level must ask CheckLevelSetup itself.
  CheckLevelSetup(scene, file, warnings);
}

}  // namespace Project::Scripts
