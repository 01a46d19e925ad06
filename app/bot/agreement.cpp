#include "app/bot/agreement.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "app/bot/coverage.h"
#include "app/bot/eyes.h"
#include "engine/physics/colliders.h"
#include "engine/render/camera.h"
#include "gameplay/ball_controller.h"
#include "gameplay/enemy.h"
#include "gameplay/handle_look.h"
#include "gameplay/prediction.h"

namespace app::bot {

namespace {

// Frames a level may take to get where it is asked to.
constexpr int kPatienceFrames = 60 * 30;
// Frames for the arms' IK to take over at the freeze.
constexpr int kSettleFrames = 90;
// Frames after a hand is put somewhere until the line's check has seen it there: the pose, the
// colliders that follow it, then the check.
constexpr int kSeeFrames = 2;

template <class F>
bool FramesUntil(engine::Engine& engine, F&& ready) {
  for (int i = 0; i < kPatienceFrames; ++i) {
    if (ready()) return true;
    engine.Step();
  }
  return ready();
}

void Tap(engine::Engine& engine, engine::ScriptedInput& input, engine::Vec2 at) {
  input.Tap(at);
  engine.Step();
  engine.Step();
}

std::optional<engine::Vec2> ButtonCenter(const std::string& caption) {
  std::vector<ShownButton> buttons;
  VisibleButtons(buttons);
  for (ShownButton& b : buttons) {
    if (b.caption != caption) continue;
    b.canvas->Layout();
    return b.rect->ScreenRect().center();
  }
  return std::nullopt;
}

struct Hand {
  engine::Node* target = nullptr;
  const engine::Node* hand = nullptr;
  float slack = 0.0f;
  // The shoulder (the hand's parent's parent) and how far the straight arm reaches from it:
  // points farther out than that and the slack are not tried (the hand could not get there).
  const engine::Node* shoulder = nullptr;
  float reach = std::numeric_limits<float>::infinity();
};

std::vector<Hand> Hands() {
  std::vector<Hand> hands;
  for (auto* handle : Shown<Project::Scripts::MovableOnMouse>()) {
    const auto* look = handle->GetComponent<Project::Scripts::HandleLook>();
    if (!handle->isActiveAndEnabled() || !look || !handle->_ikObject || !look->_hand) continue;
    Hand h{handle->_ikObject.Get(), look->_hand.Get(), look->_slack};
    const engine::Node* fore = h.hand->parent();
    if (fore && fore->parent()) {
      h.shoulder = fore->parent();
      h.reach = glm::distance(h.shoulder->position(), fore->position()) +
                glm::distance(fore->position(), h.hand->position());
    }
    hands.push_back(h);
  }
  return hands;
}

// Where the camera's ray through a screen point meets the plane z = depth.
std::optional<engine::Vec3> OnPlane(const engine::Camera& camera, engine::Vec2 at, float depth) {
  const engine::Ray ray = camera.ScreenPointToRay(at);
  if (std::abs(ray.direction.z) < 1e-6f) return std::nullopt;
  const float t = (depth - ray.origin.z) / ray.direction.z;
  if (!(t > 0.0f)) return std::nullopt;
  return ray.GetPoint(t);
}

}  // namespace

bool ReachFreeze(engine::Engine& engine, engine::ScriptedInput& input) {
  engine.SetInputSource(&input);
  if (!FramesUntil(engine, [] { return TextShown("TAP TO START"); })) return false;
  Tap(engine, input, {engine.screenWidth() / 2.0f, engine.screenHeight() / 2.0f});
  if (!FramesUntil(engine, [] { return !Hands().empty(); })) return false;
  for (int i = 0; i < kSettleFrames; ++i) engine.Step();
  return true;
}

Agreement MeasureAgreement(engine::Engine& engine, float spacing, std::vector<GreenSpot>* greens) {
  Agreement count;
  const engine::Camera* camera = engine::Camera::main();
  std::vector<Hand> hands = Hands();
  if (!camera || !(spacing > 0.0f)) return count;
  const auto& predictions = Shown<Project::Scripts::Prediction>();
  std::vector<Project::Scripts::Prediction*> lines(predictions.begin(), predictions.end());
  const float width = static_cast<float>(engine.screenWidth());
  const float height = static_cast<float>(engine.screenHeight());
  for (std::size_t h = 0; h < hands.size(); ++h) {
    const engine::Vec3 rest = hands[h].target->position();
    for (float y = spacing / 2.0f; y < height; y += spacing) {
      for (float x = spacing / 2.0f; x < width; x += spacing) {
        const auto at = OnPlane(*camera, {x, y}, rest.z);
        if (!at) continue;
        if (hands[h].shoulder &&
            glm::distance(hands[h].shoulder->position(), *at) > hands[h].reach + hands[h].slack) {
          continue;
        }
        hands[h].target->SetPosition(*at);
        for (int i = 0; i < kSeeFrames; ++i) engine.Step();
        // Only where the hand gets: beyond the arm's reach it stops short of its target.
        if (glm::distance(hands[h].hand->position(), *at) > hands[h].slack) continue;
        const CharacterPicture picture(*camera);
        for (std::size_t l = 0; l < lines.size(); ++l) {
          const auto marker = lines[l]->MarkerPoint();
          if (!marker) continue;
          const engine::Vec3 ring = camera->WorldToScreenPoint(*marker);
          const bool covered = ring.z > 0.0f && picture.Covers({ring.x, ring.y});
          const bool green = lines[l]->green();
          if (green && greens) greens->push_back({h, l, *at, covered});
          ++count.positions;
          count.agree += covered == green;
          count.green += green;
          count.covered += covered;
          count.both += covered && green;
        }
      }
    }
    hands[h].target->SetPosition(rest);
    for (int i = 0; i < kSeeFrames; ++i) engine.Step();
  }
  return count;
}

std::optional<bool> PlaysOnToCatch(engine::Engine& engine, engine::ScriptedInput& input,
                                   const GreenSpot& spot) {
  std::vector<Hand> hands = Hands();
  const auto& shown = Shown<Project::Scripts::Prediction>();
  const std::vector<Project::Scripts::Prediction*> lines(shown.begin(), shown.end());
  if (spot.handle >= hands.size() || spot.line >= lines.size()) return std::nullopt;
  // The line's ball: thrown by the enemy that draws the line. A ball the character meets loses
  // its controller.
  const engine::SceneObject& thrower = lines[spot.line]->sceneObject();
  engine::Ref<Project::Scripts::BallController> ball;
  for (auto* b : Shown<Project::Scripts::BallController>()) {
    if (b->_enemy && &b->_enemy->sceneObject() == &thrower) ball = engine::Ref(b);
  }
  if (!ball) return std::nullopt;
  // Every other line is blocked by another hand on its ring (the ring lies in the hands' plane):
  // a ball let through would end the level and fell the character before this one arrives.
  std::size_t free = 0;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    if (l == spot.line) continue;
    const auto ring = lines[l]->MarkerPoint();
    while (free < hands.size() && free == spot.handle) ++free;
    if (!ring || free >= hands.size()) return std::nullopt;
    hands[free++].target->SetPosition(*ring);
  }
  hands[spot.handle].target->SetPosition(spot.target);
  for (int i = 0; i < kSeeFrames; ++i) engine.Step();
  for (const auto* line : lines) {
    if (!line->green()) return std::nullopt;  // not every line blocked: nothing to judge
  }
  std::optional<engine::Vec2> go;
  if (!FramesUntil(engine, [&] { return (go = ButtonCenter("CONTINUE")).has_value(); })) {
    return std::nullopt;
  }
  Tap(engine, input, *go);
  // Until the ball meets the character or a goal.
  FramesUntil(engine, [&] { return !ball || !ball->GetComponent<engine::Collider>(); });
  return !ball;
}

}  // namespace app::bot
