/*
 * Turns arm bones, and optionally a spine, so that two hands move toward their targets by a
 * weighted amount. A solve first puts back rotations left by the one before, then leans the spine,
 * bends each arm from the positions that lean produced, and finally records the rotations it ends
 * with. The bone list is the state these steps share, and disabling the component uses it to undo
 * the pose before clearing it.
 */
#include "engine/ik/biped_ik.h"

#include <algorithm>
#include <cmath>

#include "engine/core/type_registry.h"

namespace engine {
namespace {

// The shortest rotation taking direction a onto direction b.
Quat FromTo(const Vec3& a, const Vec3& b) {
  // A vector of almost no length has no direction, and dividing by it would give NaN, so identity
  // is returned and the bone stays as it is.
  const float la = glm::length(a);
  const float lb = glm::length(b);
  if (la < 1e-7f || lb < 1e-7f) return IdentityQuat();
  return Quat(a / la, b / lb);
}

// The delta multiplies from the left, so it turns about world axes. Normalizing keeps rounding
// from building up in the stored rotation.
void RotateWorld(Node& n, const Quat& delta) {
  n.SetRotation(glm::normalize(delta * n.rotation()));
}

}  // namespace

void BipedIK::Prepare() {
  // The first solve remembers its bones into room made at load, and an IK first enabled in play
  // joins the module's list without growing it.
  fixes_.reserve(kMostFixes);
  Engine::Current().Module<IkModule>().Promise();
}

void BipedIK::OnEnable() {
  Engine::Current().Module<IkModule>().Add(*this);
  registered_ = true;
}

// Can run twice, since OnDestroy calls it too: the second pass skips the removal and finds an
// empty list. FindModule lets teardown go on when the module is already gone.
void BipedIK::OnDisable() {
  if (registered_) {
    if (auto* m = Engine::Current().FindModule<IkModule>()) m->Remove(*this);
  }
  registered_ = false;
  Restore();
  fixes_.clear();
}

void BipedIK::OnDestroy() {
  OnDisable();
}

void BipedIK::Restore() {
  for (Fix& f : fixes_) {
    Node* n = f.node.Get();
    // Exact equality works because Commit reads the value back from the node. If anything else has
    // turned the bone since, the comparison fails and that newer pose stays.
    if (n && n->localRotation() == f.after) n->SetLocalRotation(f.before);
  }
}

void BipedIK::Remember(Node& n) {
  for (const Fix& f : fixes_) {
    if (f.node.Get() == &n) return;
  }
  fixes_.push_back({Ref<Node>(&n), n.localRotation(), n.localRotation()});
}

void BipedIK::Commit() {
  for (Fix& f : fixes_) {
    if (Node* n = f.node.Get()) f.after = n->localRotation();
  }
}

void BipedIK::SolveArm(Node* upper, Node* fore, Node* hand, Node* target, float weight) {
  if (!upper || !fore || !hand || !target || weight <= 0.0f) return;
  const Vec3 a = upper->position();
  const Vec3 b = fore->position();
  const Vec3 c = hand->position();
  // The weight moves the goal, not the finished pose: at 0.5 the hand is sent halfway between
  // where it is and the target.
  const Vec3 goal = c + (target->position() - c) * weight;
  const float l1 = glm::distance(a, b);
  const float l2 = glm::distance(b, c);
  const Vec3 toGoal = goal - a;
  const float d = glm::length(toGoal);
  if (l1 < 1e-6f || l2 < 1e-6f || d < 1e-6f) return;
  const Vec3 u = toGoal / d;
  Vec3 elbow;
  if (d >= l1 + l2) {
    elbow = a + u * l1;  // out of reach: the arm straightens toward the goal
  } else {
    // Bend in the plane of the current arm, on the side the elbow already points to.
    Vec3 side = (b - a) - u * glm::dot(b - a, u);
    // With the elbow already on the line to the goal there is no side to keep, so the hand's
    // offset from that line is used.
    if (glm::length(side) < 1e-5f) side = glm::cross(u, glm::cross(c - a, u));
    // The whole arm lies along the goal line, so any perpendicular will do. The X axis replaces Y
    // when u is nearly vertical, where the cross product with Y would vanish.
    if (glm::length(side) < 1e-5f)
      side = glm::cross(u, std::abs(u.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0));
    side = glm::normalize(side);
    // Law of cosines for the angle at the shoulder: l1 = 3, l2 = 4, d = 5 gives 18 / 30 = 0.6, so
    // the elbow sits 1.8 along u and 2.4 to the side. The clamp covers goals too close to reach:
    // 0.4, 0.2 and 0.1 give 1.625, which becomes 1.
    const float cosA = std::clamp((l1 * l1 + d * d - l2 * l2) / (2.0f * l1 * d), -1.0f, 1.0f);
    const float sinA = std::sqrt(std::max(0.0f, 1.0f - cosA * cosA));
    elbow = a + (u * cosA + side * sinA) * l1;
  }
  Remember(*upper);
  Remember(*fore);
  RotateWorld(*upper, FromTo(b - a, elbow - a));
  // Turning the upper arm carries the bones below it, so both positions are read again; aiming
  // with the old b and c would miss the goal.
  const Vec3 elbowNow = fore->position();
  RotateWorld(*fore, FromTo(hand->position() - elbowNow, goal - elbowNow));
}

void BipedIK::Solve() {
  Restore();
  const float master = std::clamp(IKPositionWeight, 0.0f, 1.0f);
  if (master <= 0.0f) {
    Commit();
    return;
  }
  // The spine goes before the arms because leaning it moves them; done afterwards, it would pull
  // solved hands off their goals.
  if (Node* s = spine.Get(); s && spineBendWeight > 0.0f) {
    // Lean the spine a little toward where the hands are sent.
    Vec3 from(0.0f), to(0.0f);
    int n = 0;
    const std::array<std::array<Node*, 2>, 2> arms = {
        {{leftHand.Get(), leftHandTarget.Get()}, {rightHand.Get(), rightHandTarget.Get()}}};
    const std::array<float, 2> weights = {leftHandWeight, rightHandWeight};
    for (std::size_t i = 0; i < 2; ++i) {
      Node* h = arms[i][0];
      Node* t = arms[i][1];
      const float w = master * std::clamp(weights[i], 0.0f, 1.0f);
      if (!h || !t || w <= 0.0f) continue;
      from += h->position() - s->position();
      // Sums are enough without dividing by n, since FromTo uses only directions. An arm lacking a
      // hand, target or weight adds to neither sum.
      to += h->position() + (t->position() - h->position()) * w - s->position();
      ++n;
    }
    if (n > 0) {
      Remember(*s);
      const float bend = std::clamp(spineBendWeight, 0.0f, 1.0f);
      RotateWorld(*s, glm::slerp(IdentityQuat(), FromTo(from, to), bend));
    }
  }
  SolveArm(leftUpperArm.Get(), leftForearm.Get(), leftHand.Get(), leftHandTarget.Get(),
           master * std::clamp(leftHandWeight, 0.0f, 1.0f));
  SolveArm(rightUpperArm.Get(), rightForearm.Get(), rightHand.Get(), rightHandTarget.Get(),
           master * std::clamp(rightHandWeight, 0.0f, 1.0f));
  Commit();
}

void RegisterIkTypes() {
  // Scene files find fields and actions by these strings, so changing one breaks the files that
  // use it.
  TypeRegistry::Instance()
      .Register<BipedIK>("BipedIK")
      .Field("IKPositionWeight", &BipedIK::IKPositionWeight)
      .Field("leftUpperArm", &BipedIK::leftUpperArm)
      .Field("leftForearm", &BipedIK::leftForearm)
      .Field("leftHand", &BipedIK::leftHand)
      .Field("leftHandTarget", &BipedIK::leftHandTarget)
      .Field("leftHandWeight", &BipedIK::leftHandWeight)
      .Field("rightUpperArm", &BipedIK::rightUpperArm)
      .Field("rightForearm", &BipedIK::rightForearm)
      .Field("rightHand", &BipedIK::rightHand)
      .Field("rightHandTarget", &BipedIK::rightHandTarget)
      .Field("rightHandWeight", &BipedIK::rightHandWeight)
      .Field("spine", &BipedIK::spine)
      .Field("spineBendWeight", &BipedIK::spineBendWeight)
      .ActionFn("EnableIK", [](BipedIK& ik) { ik.SetEnabled(true); })
      .ActionFn("DisableIK", [](BipedIK& ik) { ik.SetEnabled(false); });
}

}  // namespace engine
