#pragma once

// Whether a hand can win a level, judged the same way by `freezecatch validate` and the levels
// test: checks on the loaded scene (goal colliders, IK targets, physical sanity), and checks of
// a running level at its freeze (each line within an arm's reach of a hand of its own, the place
// to drag to on every phone screen, no line green before a touch).

#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"

namespace Project::Scripts {

class Enemy;
class MovableOnMouse;

// Every component of type T in the scene, inactive objects included: a check looks at the level
// as the file sets it up, not only at what is on at the start.
template <class T>
std::vector<T*> AllOf(engine::Scene& scene) {
  std::vector<T*> out;
  for (engine::Node* root : scene.roots()) root->sceneObject().GetComponentsInChildren(out, true);
  return out;
}

// "FILE: '/Path/To/Object'", how a check names the object it is about.
std::string Where(const std::string& file, const engine::SceneObject& object);

// A number as a person writes it: at most `decimals` places, trailing zeros dropped, but one
// place kept ("1.0", "0.45", "12.0").
std::string Decimal(float value, int decimals = 2);

// Checks of a loaded scene that need no play: each goal's collider holds every point its throw
// may end at; drag handles name an IK target other than themselves; masses above 0, collider
// sizes not negative, bodies not crowded into each other. Returns false when the scene is not
// safe to play (it would take the machine down): the play checks must then be skipped.
bool CheckLevelSetup(engine::Scene& scene, const std::string& file,
                     std::vector<std::string>& warnings);

// The phone screens a level must work on: the reference 540×960 and the tall and wide ends of
// the phones in use.
struct CheckedScreen {
  const char* name;
  float width, height;
};
inline constexpr CheckedScreen kCheckedScreens[] = {
    {"540x960", 540.0f, 960.0f}, {"9:19.5", 900.0f, 1950.0f}, {"3:4", 900.0f, 1200.0f}};

// One line and the hand chosen to block it, at the freeze.
struct PlannedBlock {
  Enemy* enemy = nullptr;
  MovableOnMouse* handle = nullptr;
  engine::Vec3 at{0.0f};      // where the line passes the hands' plane, nearest the hand
  engine::Vec2 finger{0.0f};  // where a finger that dragged the handle there ends, on screen
  bool shared = false;        // the line passes a hand already put on another line
};

// A warning of a play. Its kind ("reach|/EnemyLeft") lets one throw's warning stand for every
// throw that repeats it: the one with the highest severity (how far out) is the one to fix.
struct Finding {
  std::string kind;
  std::string text;
  float severity = 0.0f;
};

struct FreezeJudgement {
  std::vector<PlannedBlock> blocks;
  std::vector<Finding> warnings;
};

// Judges the active scene at its freeze (time stands still, every ball's line drawn), on a
// screen of `screen` pixels: each line is blocked by a hand already put on another line when it
// passes within the hand's radius of it, else gets the free hand that reaches it best and must pass
// within that arm's reach (shoulder, arm length from the character's own bones, hand and ball
// radius), where it does must be on every checked screen and the finger's drag must stay on
// this one, and each ball must still be on its way.
FreezeJudgement JudgeFreeze(const std::string& file, engine::Vec2 screen);

// Whether any line is drawn green now.
bool AnyLineGreen();

}  // namespace Project::Scripts
