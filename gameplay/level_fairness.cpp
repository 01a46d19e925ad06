/*
 * Judges a level in two passes and reports trouble as text. CheckLevelSetup reads a loaded scene,
 * and its result comes from the physics check alone; JudgeFreeze reads the running scene at the
 * pause and pairs each throw's line with an arm. The pairing is greedy: enemies are taken in the
 * order they are found, an arm that is used leaves the free list, and a block already planned can
 * serve a later line. Both passes add their findings to a list and carry on where they can, so one
 * run may report several problems.
 */
#include "gameplay/level_fairness.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <utility>

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/physics/colliders.h"
#include "engine/physics/rigid_body.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "gameplay/area_hit.h"
#include "gameplay/dragable_handler.h"
#include "gameplay/enemy.h"
#include "gameplay/movable_on_mouse.h"
#include "gameplay/player.h"
#include "gameplay/prediction.h"

namespace Project::Scripts {

namespace {

using engine::Vec2;
using engine::Vec3;

// Bodies that start inside each other are pushed apart on the first step; a few are a pile of
// crates, thousands take the physics (and the memory) down with them.
constexpr std::size_t kCrowdedBodies = 64;

// Meant for pixel positions, so the decimals are dropped: (270.4, 612.8) prints as "(270, 613)".
std::string Point(Vec2 p) {
  return "(" + Decimal(p.x, 0) + ", " + Decimal(p.y, 0) + ")";
}

// Rounds a distance up to the next twentieth, so that following the advice is enough.
float RoundedUp(float d) {
  // The small subtraction keeps a distance already on a step from being pushed to the next one by
  // float error: 0.31 becomes 6.2 and ends at 0.35, while 0.3 becomes about 6 and stays 0.3.
  return std::ceil(d * 20.0f - 1e-3f) / 20.0f;
}

// Tests whether the ball touches the goal's collider wherever in the rectangle its throw ends. An
// enemy gets at most one warning here, because the later tests measure nothing useful once an
// earlier one has failed.
void CheckGoals(engine::Scene& scene, const std::string& file, std::vector<std::string>& out) {
  for (Enemy* enemy : AllOf<Enemy>(scene)) {
    const AreaHit* area = enemy->AreaHit.Get();
    if (!area) continue;  // the setup warnings say so
    const std::string where = Where(file, area->sceneObject());
    const Vec3 half = area->GetAbsVal();
    if (half.x < 1e-4f || half.y < 1e-4f) {
      out.push_back(where + ": the goal is scaled to nothing (half size " + Decimal(half.x) +
                    " x " + Decimal(half.y) +
                    "): give transform.scale x and y the goal's half width and half height");
      continue;
    }
    const engine::Collider* collider = area->GetComponent<engine::Collider>();
    if (!collider) continue;  // the setup warnings say so
    if (!collider->enabled()) {
      out.push_back(where +
                    ": the goal's collider is disabled, so its ball can never lose the "
                    "level: enable it");
      continue;
    }
    // Stays 0 when there is no ball or it has no sphere collider; the goal's collider must then
    // cover the corners by itself.
    float ballRadius = 0.0f;
    if (const engine::Node* ball = enemy->Ball.Get()) {
      if (const auto* sphere = ball->sceneObject().GetComponent<engine::SphereCollider>()) {
        ballRadius = std::abs(sphere->radius) * std::abs(ball->lossyScale().x);
      }
    }
    // The throw ends anywhere in the rectangle; the ball touches the collider from there.
    const Vec3 centre = area->node().position();
    // Four corners are enough, because the distance to a convex collider is greatest at a corner
    // of the rectangle. With a half width of 1 and a box that reaches only 0.8, the corner is 0.2
    // away; a ball of radius 0.11 still misses by 0.09. Starting at 0 ignores corners the ball
    // covers with room to spare.
    float worst = 0.0f;
    for (const float sx : {-1.0f, 1.0f}) {
      for (const float sy : {-1.0f, 1.0f}) {
        const Vec3 corner = centre + Vec3(sx * half.x, sy * half.y, 0.0f);
        worst = std::max(worst, glm::distance(collider->ClosestPoint(corner), corner) - ballRadius);
      }
    }
    if (worst > 1e-3f) {
      out.push_back(where + ": a throw at '" + enemy->sceneObject().Path() + "' may end " +
                    Decimal(worst) +
                    " outside the goal's collider and never lose the level: centre the collider "
                    "on the goal (center 0) and size it to cover the goal's scale");
    }
  }
}

void CheckHandles(engine::Scene& scene, const std::string& file, std::vector<std::string>& out) {
  for (MovableOnMouse* handle : AllOf<MovableOnMouse>(scene)) {
    // An unset _ikObject passes this test; CheckCharacter in the level validation reports that
    // case.
    if (handle->_ikObject && handle->_ikObject.Get() == &handle->node()) {
      out.push_back(Where(file, handle->sceneObject()) +
                    ": _ikObject names the handle itself (an empty path), so dragging moves no "
                    "hand: name the hand's IK target");
    }
  }
}

// World-space extent along the axes, lowest and highest corner.
struct Box {
  Vec3 lo, hi;
};

// Returns nullopt for a shape not handled here, which leaves it out of the crowding count. A box
// is given half its diagonal in each direction: a 1 x 1 x 1 box at scale 1 gets 0.87 instead of
// 0.5, so close neighbours can count as overlapping without touching.
std::optional<Box> Bounds(const engine::Collider& c) {
  const Vec3 scale = glm::abs(c.node().lossyScale());
  const Vec3 at = c.node().TransformPoint(c.center);
  Vec3 half{0.0f};
  if (const auto* box = dynamic_cast<const engine::BoxCollider*>(&c)) {
    // Rotated boxes are bounded by their enclosing sphere: crowding is a count, not a contact.
    half = Vec3(glm::length(glm::abs(box->size) * scale) * 0.5f);
  } else if (const auto* sphere = dynamic_cast<const engine::SphereCollider*>(&c)) {
    half = Vec3(std::abs(sphere->radius) * std::max({scale.x, scale.y, scale.z}));
  } else if (const auto* capsule = dynamic_cast<const engine::CapsuleCollider*>(&c)) {
    half = Vec3(std::abs(capsule->height) * 0.5f * std::max({scale.x, scale.y, scale.z}));
  } else {
    return std::nullopt;
  }
  return Box{at - half, at + half};
}

// Gathers every problem before returning, so a bad mass does not hide a crowd. Each kind of
// warning raised here also makes the result false.
bool CheckPhysics(engine::Scene& scene, const std::string& file, std::vector<std::string>& out) {
  bool playable = true;
  for (engine::RigidBody* body : AllOf<engine::RigidBody>(scene)) {
    // Written as a negated comparison so that a NaN mass fails too.
    if (!(body->mass > 0.0f)) {
      out.push_back(Where(file, body->sceneObject()) + ": mass " + Decimal(body->mass) +
                    " must be above 0 (1 is a ball, 20 a crate)");
      playable = false;
    }
  }
  std::vector<Box> moving;
  for (engine::Collider* c : AllOf<engine::Collider>(scene)) {
    const std::string where = Where(file, c->sceneObject());
    bool negative = false;
    if (const auto* box = dynamic_cast<const engine::BoxCollider*>(c)) {
      negative = box->size.x < 0.0f || box->size.y < 0.0f || box->size.z < 0.0f;
    } else if (const auto* sphere = dynamic_cast<const engine::SphereCollider*>(c)) {
      negative = sphere->radius < 0.0f;
    } else if (const auto* capsule = dynamic_cast<const engine::CapsuleCollider*>(c)) {
      negative = capsule->radius < 0.0f || capsule->height < 0.0f;
    }
    if (negative) {
      out.push_back(where + ": a collider size below 0: give it its size as a positive number");
      playable = false;
    }
    const engine::RigidBody* body = c->attachedRigidbody();
    // Only colliders that contacts can push count toward the crowd: a trigger does not collide, a
    // collider without a body stays put, and a kinematic body is not moved by contacts.
    if (c->isTrigger || !body || body->isKinematic) continue;
    if (auto b = Bounds(*c)) moving.push_back(*b);
  }
  // Sweep along x: only boxes that overlap in x are compared.
  std::sort(moving.begin(), moving.end(),
            [](const Box& a, const Box& b) { return a.lo.x < b.lo.x; });
  // Flags the members rather than counting pairs: four crates in one pile count as 4, not as their
  // 6 overlaps.
  std::vector<bool> crowded(moving.size(), false);
  for (std::size_t i = 0; i < moving.size(); ++i) {
    // Relies on the sort by lo.x: once one box starts at or past the end of box i, the later ones
    // do too. For x ranges 0 to 2, 1 to 3 and 2.5 to 4, the first is compared with the second
    // only.
    for (std::size_t j = i + 1; j < moving.size() && moving[j].lo.x < moving[i].hi.x; ++j) {
      const Box& a = moving[i];
      const Box& b = moving[j];
      // The comparisons are strict, so boxes that merely share a face, like a tidy stack, do not
      // overlap.
      if (a.lo.y < b.hi.y && b.lo.y < a.hi.y && a.lo.z < b.hi.z && b.lo.z < a.hi.z) {
        crowded[i] = crowded[j] = true;
      }
    }
  }
  const auto count = static_cast<std::size_t>(std::count(crowded.begin(), crowded.end(), true));
  // Exactly 64 still passes; 65 is the first count that fails.
  if (count > kCrowdedBodies) {
    out.push_back(file + ": " + std::to_string(count) +
                  " bodies start inside each other (more than " + std::to_string(kCrowdedBodies) +
                  " take the physics down): space them out or make the props kinematic");
    playable = false;
  }
  return playable;
}

// Where a polyline crosses the plane z = depth, nearest `near` when it crosses more than once.
std::optional<Vec3> AtDepth(const std::vector<Vec3>& line, float depth, const Vec3& near) {
  std::optional<Vec3> best;
  for (std::size_t i = 1; i < line.size(); ++i) {
    const Vec3 a = line[i - 1];
    const Vec3 b = line[i];
    // Skips a segment lying flat in z, which would divide by zero below, and one with both ends on
    // the same side of the plane. An end exactly on the plane makes the product 0 and counts as a
    // crossing.
    if (a.z == b.z || (a.z - depth) * (b.z - depth) > 0.0f) continue;
    // Linear interpolation by depth: from z 4 to z 1 with depth 2 the fraction is (2 - 4) / (1 -
    // 4), two thirds of the way along.
    const Vec3 p = a + (b - a) * ((depth - a.z) / (b.z - a.z));
    if (!best || glm::distance(p, near) < glm::distance(*best, near)) best = p;
  }
  return best;
}

// One arm that can still be assigned. The pointers belong to the scene, and reach is a world
// distance measured from the shoulder.
struct Arm {
  const char* name;
  engine::SceneObject* shoulder = nullptr;
  MovableOnMouse* handle = nullptr;
  float reach = 0.0f;
};

// The arm stretched plus the hand's own collider: the line turns green, and promises a catch,
// only where the hand itself covers it, so the ball's size does not count.
std::optional<Arm> MakeArm(engine::SceneObject& character, const std::string& side,
                           const char* name) {
  // The bones and the handle are found by fixed paths below the character, so renaming or moving
  // one of them makes the arm disappear from the judgement instead of failing loudly.
  const std::string upper = "Hips/UpperArm." + side;
  engine::Node* shoulder = character.node().Find(upper);
  engine::Node* fore = character.node().Find(upper + "/ForeArm." + side);
  engine::Node* hand = character.node().Find(upper + "/ForeArm." + side + "/Hand." + side);
  engine::Node* handle = character.node().Find("Targets/HandTarget." + side + "/Handle");
  if (!shoulder || !fore || !hand || !handle) return std::nullopt;
  Arm arm{name, &shoulder->sceneObject()};
  arm.handle = handle->sceneObject().GetComponent<MovableOnMouse>();
  if (!arm.handle) return std::nullopt;
  const auto* grip = hand->sceneObject().GetComponent<engine::SphereCollider>();
  // Adding the joint-to-joint distances gives the straight length even if the arm is bent now: 0.3
  // + 0.25 plus a hand radius of 0.1 makes a reach of 0.65.
  arm.reach = glm::distance(shoulder->position(), fore->position()) +
              glm::distance(fore->position(), hand->position()) +
              (grip ? std::abs(grip->radius) * std::abs(hand->lossyScale().x) : 0.0f);
  return arm;
}

// Where a world point falls on a screen of `aspect` (width / height) seen by `camera`, in
// normalised coordinates (-1 to 1 across the screen); nullopt behind the camera.
std::optional<Vec2> OnScreenAt(const engine::Camera& camera, float aspect, const Vec3& world) {
  // Builds its own projection so that screen shapes other than the running one can be tried. The
  // field of view is vertical, so a narrower screen loses the sides: 900 / 1950 shows less width
  // than 540 / 960.
  const engine::Mat4 projection = glm::perspective(glm::radians(camera.fieldOfView), aspect,
                                                   camera.nearClipPlane, camera.farClipPlane);
  const engine::Vec4 clip = projection * camera.viewMatrix() * engine::Vec4(world, 1.0f);
  // Dividing by a w of 0 or less would fail or mirror a point behind the camera onto the screen.
  if (clip.w <= 0.0f) return std::nullopt;
  return Vec2(clip.x / clip.w, clip.y / clip.w);
}

// Turns a miss into a move toward the shoulder in the x-y plane, and expects overBy above 0. For a
// miss of (0.3, 0.4) with overBy 0.1, the length is 0.5 and the move is (-0.06, -0.08), which
// reads "0.1 down and 0.1 left" after rounding up.
std::string MissAdvice(const Vec3& at, const Vec3& shoulder, float overBy, const Enemy& enemy) {
  const Vec3 miss = at - shoulder;
  const float len = std::max(glm::length(Vec2(miss.x, miss.y)), 1e-4f);
  const float dx = -miss.x / len * overBy;
  const float dy = -miss.y / len * overBy;
  std::string move;
  if (std::abs(dy) >= 0.05f) move += Decimal(RoundedUp(std::abs(dy))) + (dy > 0 ? " up" : " down");
  if (std::abs(dx) >= 0.05f) {
    if (!move.empty()) move += " and ";
    move += Decimal(RoundedUp(std::abs(dx))) + (dx > 0 ? " right" : " left");
  }
  // Reached when both parts are under 0.05: an overBy of 0.04 still yields "0.05 toward the
  // shoulder".
  if (move.empty()) move = Decimal(RoundedUp(overBy)) + " toward the shoulder";
  std::string advice = "move the goal " + move;
  // The middle point's random offset moves the line too: name the range that pushed it out.
  const auto points = enemy._tween.PathWaypoints();
  // With three waypoints, the draw is the middle one's distance from the midpoint of the ends:
  // ends at y 1 and 3 with a middle at 2.6 drew 0.6. Only the axis with the larger miss is named.
  if (points.size() == 3) {
    const Vec3 offset = points[1] - (points[0] + points[2]) * 0.5f;
    if (std::abs(miss.y) >= std::abs(miss.x)) {
      advice += std::string(" or ") + (miss.y > 0 ? "lower" : "raise") +
                " TrajectoryYRandom (this throw drew " + Decimal(offset.y) + ")";
    } else {
      advice += " or narrow TrajectoryXRandom (this throw drew " + Decimal(offset.x) + ")";
    }
  }
  return advice;
}

}  // namespace

std::string Where(const std::string& file, const engine::SceneObject& object) {
  return file + ": '" + object.Path() + "'";
}

std::string Decimal(float value, int decimals) {
  // Handled first because the trimming below expects digits and a point.
  if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(value));
  std::string s = text;
  // Without this guard whole numbers would lose real digits: 540 printed with no decimals would
  // shrink to "54". With two decimals, 12.50 becomes "12.5" and 12.00 stops at "12.0".
  if (decimals > 0) {
    while (s.back() == '0' && s[s.size() - 2] != '.') s.pop_back();
  }
  // A tiny negative value rounds to a signed zero: -0.004 prints as "-0.00", is trimmed to "-0.0"
  // and leaves as "0.0".
  if (s == "-0" || s == "-0.0") s.erase(0, 1);
  return s;
}

bool CheckLevelSetup(engine::Scene& scene, const std::string& file,
                     std::vector<std::string>& warnings) {
  CheckGoals(scene, file, warnings);
  CheckHandles(scene, file, warnings);
  // Goal and handle warnings do not affect the result; only the physics check can stop the play
  // checks.
  return CheckPhysics(scene, file, warnings);
}

bool AnyLineGreen() {
  const auto predictions = engine::FindObjectsOfType<Prediction>();
  for (auto* sphere : engine::FindObjectsOfType<PredictionObject>()) {
    const auto* r = sphere->GetComponent<engine::MeshRenderer>();
    if (!r) continue;
    // A sphere is compared with the default material of each Prediction, since lines may have
    // different ones; a material that matches none of them counts as green.
    const bool isDefault = std::any_of(predictions.begin(), predictions.end(), [&](Prediction* p) {
      return r->material == p->_defaultPrediction;
    });
    if (!isDefault) return true;
  }
  return false;
}

// Goes through the enemies once, and each ends as a planned block, a shared block or a warning
// that skips it. A line out of reach or off a screen still gets its block, so callers must read
// the warnings too and not take a block as proof of a catch.
FreezeJudgement JudgeFreeze(const std::string& file, engine::Vec2 screen) {
  FreezeJudgement out;
  auto warn = [&](std::string kind, std::string text, float severity = 0.0f) {
    out.warnings.push_back({std::move(kind), file + ": " + std::move(text), severity});
  };
  const auto enemies = engine::FindObjectsOfType<Enemy>();
  const auto players = engine::FindObjectsOfType<Player>();
  engine::Camera* camera = engine::Camera::main();
  const auto handlers = engine::FindObjectsOfType<DragableHandler>();
  // The code below takes the first handler and the first player and dereferences the camera, so
  // none of them may be absent.
  if (enemies.empty() || players.empty() || !camera || handlers.empty()) {
    warn("parts", "the level needs an enemy, a character, a main camera and a DragableHandler");
    return out;
  }
  const float power = handlers.front()->PowerToDrag;
  std::vector<Arm> free;
  engine::SceneObject& character = players.front()->sceneObject();
  // The right arm comes first, and the strict comparison further down lets it win a tie.
  for (const auto& [side, name] : {std::pair{"R", "right"}, std::pair{"L", "left"}}) {
    if (auto arm = MakeArm(character, side, name)) free.push_back(*arm);
  }
  float gripRadius = 0.0f;
  if (engine::Node* hand = character.node().Find("Hips/UpperArm.R/ForeArm.R/Hand.R")) {
    if (const auto* grip = hand->sceneObject().GetComponent<engine::SphereCollider>()) {
      gripRadius = std::abs(grip->radius) * std::abs(hand->lossyScale().x);
    }
  }
  if (free.empty()) {
    warn("arms",
         "the character has no arm with a drag handle (Hips/UpperArm.R/ForeArm.R/Hand.R "
         "and Targets/HandTarget.R/Handle)");
    return out;
  }
  const engine::Camera::ScreenProjection project(*camera);
  auto pixels = [&](const Vec3& w) {
    const Vec3 p = project(w);
    return Vec2(p.x, p.y);
  };
  auto inside = [&](Vec2 p) { return p.x >= 0 && p.y >= 0 && p.x <= screen.x && p.y <= screen.y; };

  // Read before the loop, while the list is known to hold an arm; it may be empty later.
  const float depth = free.front().handle->node().position().z;
  for (Enemy* enemy : enemies) {
    const std::string who = enemy->sceneObject().Path();
    const std::string line = "the line of '" + who + "'";
    const auto path = enemy->_tween.PathGetDrawPoints(Enemy::kDrawSubdivisions);
    if (path.empty()) {
      warn("flight|" + who, "'" + who +
                                "' has no ball in flight at the freeze: move the "
                                "EnterSlowMo marker after the throw (_waitBeforeThrow + 0.1 s)");
      continue;
    }
    // The ball flies toward lower z, so less than 1 unit left before the hands is late: hands at 0
    // and a ball at 0.4 give a severity of 0.6. The line is still judged afterwards.
    if (const engine::Node* ball = enemy->Ball.Get(); ball && ball->position().z < depth + 1.0f) {
      warn("late|" + who,
           "the freeze comes when the ball of '" + who + "' is " +
               Decimal(ball->position().z - depth) +
               " from the hands: move the EnterSlowMo marker earlier or raise "
               "DurationOfBall (now " +
               Decimal(enemy->DurationOfBall, 1) + " s)",
           depth + 1.0f - ball->position().z);
    }
    // A line that passes another's blocking hand is blocked by it too.
    const auto shared = std::find_if(out.blocks.begin(), out.blocks.end(), [&](const auto& b) {
      const auto at = AtDepth(path, b.at.z, b.at);
      return at && glm::distance(*at, b.at) <= gripRadius;
    });
    if (shared != out.blocks.end()) {
      // Copied by value first, because adding to the vector may move its elements and leave the
      // iterator dangling. The copy keeps the hand, point and finger of the earlier block and uses
      // up no arm.
      PlannedBlock block = *shared;
      block.enemy = enemy;
      block.shared = true;
      out.blocks.push_back(block);
      continue;
    }
    if (free.empty()) {
      warn("hands|" + who, "no hand is left for " + line +
                               ": every line needs a hand of its own, or must pass within " +
                               Decimal(gripRadius) + " of where another is blocked");
      continue;
    }
    std::optional<std::size_t> best;
    Vec3 bestAt{0.0f};
    // Starting at minus infinity accepts an arm that falls short, so the closest one can be named
    // in the warning. Margins of -0.15 and -0.05 pick the second.
    float bestMargin = -std::numeric_limits<float>::infinity();
    for (std::size_t a = 0; a < free.size(); ++a) {
      const Vec3 target = free[a].handle->node().position();
      const auto at = AtDepth(path, target.z, target);
      if (!at) continue;
      const float margin = free[a].reach - glm::distance(*at, free[a].shoulder->node().position());
      if (margin > bestMargin) {
        bestMargin = margin;
        best = a;
        bestAt = *at;
      }
    }
    if (!best) {
      warn("depth|" + who, line + " never reaches the hands' depth (z " + Decimal(depth) + ")" +
                               (free.size() < 2 ? ", or no hand is left for it: every line "
                                                  "needs a hand of its own"
                                                : ": put its goal behind the character"));
      continue;
    }
    const Arm& arm = free[*best];
    const Vec3 shoulder = arm.shoulder->node().position();
    if (bestMargin < 0.0f) {
      warn("reach|" + who,
           line + " passes " + Decimal(glm::distance(bestAt, shoulder)) + " from the " + arm.name +
               " shoulder, beyond the arm's reach of " + Decimal(arm.reach) + ": " +
               MissAdvice(bestAt, shoulder, -bestMargin, *enemy),
           -bestMargin);
    }
    for (const CheckedScreen& s : kCheckedScreens) {
      const auto p = OnScreenAt(*camera, s.width / s.height, bestAt);
      if (!p || std::abs(p->x) > 1.0f || std::abs(p->y) > 1.0f) {
        warn("screen|" + who + "|" + s.name,
             "where the hand meets " + line + " is off a " + s.name +
                 " screen: bring the goal toward the middle of the view or move the camera back");
      }
    }
    const Vec3 offset = bestAt - arm.handle->node().position();
    const Vec2 press = pixels(arm.handle->node().position());
    // Dragging across the full screen moves the handle by power units, so an offset of 0.5 at
    // power 5 on a 540 pixel width takes the finger 54 pixels.
    const Vec2 finger = press + Vec2(offset.x * screen.x / power, offset.y * screen.y / power);
    if (!inside(finger)) {
      // The power that keeps the finger on screen, with a tenth of the screen to spare.
      float need = power;
      const Vec2 room(offset.x > 0 ? screen.x * 0.95f - press.x : press.x - screen.x * 0.05f,
                      offset.y > 0 ? screen.y * 0.95f - press.y : press.y - screen.y * 0.05f);
      if (room.x > 0) need = std::max(need, std::abs(offset.x) * screen.x / room.x);
      if (room.y > 0) need = std::max(need, std::abs(offset.y) * screen.y / room.y);
      warn("drag|" + who,
           "dragging the " + std::string(arm.name) + " hand onto " + line +
               " takes the finger off the screen (to " + Point(finger) +
               "): raise PowerToDrag from " + Decimal(power, 1) + " to " +
               Decimal(std::ceil(need * 2.0f) / 2.0f, 1),
           need);
    }
    out.blocks.push_back({enemy, arm.handle, bestAt, finger, false});
    // Must stay last: arm refers to an element of this list, and erasing it invalidates that
    // reference.
    free.erase(free.begin() + static_cast<std::ptrdiff_t>(*best));
  }
  return out;
}

}  // namespace Project::Scripts
