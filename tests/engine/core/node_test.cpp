#include <gtest/gtest.h>

#include "tests/support/scene_fixture.h"

namespace {

using engine::Vec3;

void ExpectNear(const Vec3& a, const Vec3& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

class Nodes : public test::SceneFixture {};

TEST_F(Nodes, AxesFollowTheRotation) {
  engine::Scene& s = engine().CreateEmptyScene();
  engine::Node& n = s.CreateObject("N").node();
  n.SetLocalEulerAngles(Vec3(0, 90, 0));
  ExpectNear(n.forward(), Vec3(1, 0, 0));
  ExpectNear(n.right(), Vec3(0, 0, -1));
  ExpectNear(n.up(), Vec3(0, 1, 0));
  n.SetLocalEulerAngles(Vec3(30, 45, 10));
  ExpectNear(n.localEulerAngles(), Vec3(30, 45, 10), 1e-3f);
}

TEST_F(Nodes, SetParentKeepsOrReplacesTheWorldPose) {
  engine::Scene& s = engine().CreateEmptyScene();
  engine::Node& parent = s.CreateObject("P").node();
  parent.SetLocalPosition(Vec3(10, 0, 0));
  parent.SetLocalEulerAngles(Vec3(0, 90, 0));
  parent.SetLocalScale(Vec3(2));
  engine::Node& kept = s.CreateObject("Kept").node();
  kept.SetLocalPosition(Vec3(1, 2, 3));
  kept.SetParent(&parent, true);
  ExpectNear(kept.position(), Vec3(1, 2, 3));
  ExpectNear(kept.lossyScale(), Vec3(1));
  engine::Node& moved = s.CreateObject("Moved").node();
  moved.SetLocalPosition(Vec3(0, 0, 1));
  moved.SetParent(&parent, false);
  ExpectNear(moved.localPosition(), Vec3(0, 0, 1));
  ExpectNear(moved.position(), Vec3(12, 0, 0));
  ExpectNear(moved.lossyScale(), Vec3(2));
  EXPECT_EQ(parent.childCount(), 2u);
  EXPECT_EQ(parent.GetChild(1), &moved);
  EXPECT_THROW(parent.SetParent(&moved), std::invalid_argument);
  kept.SetParent(nullptr, true);
  ExpectNear(kept.position(), Vec3(1, 2, 3));
  EXPECT_EQ(s.roots().size(), 2u);  // P and Kept
}

TEST_F(Nodes, LookAtPointsForwardAtTheTarget) {
  engine::Scene& s = engine().CreateEmptyScene();
  engine::Node& n = s.CreateObject("Eye").node();
  n.SetPosition(Vec3(1, 1, 1));
  n.LookAt(Vec3(1, 1, 5));
  ExpectNear(n.forward(), Vec3(0, 0, 1));
  n.LookAt(Vec3(4, 5, 1));
  ExpectNear(n.forward(), glm::normalize(Vec3(3, 4, 0)));
  ExpectNear(n.right(), glm::normalize(glm::cross(Vec3(0, 1, 0), n.forward())));
}

TEST_F(Nodes, WorldPositionAndRotationRoundTripUnderAParent) {
  engine::Scene& s = engine().CreateEmptyScene();
  engine::Node& parent = s.CreateObject("P").node();
  parent.SetLocalPosition(Vec3(0, 5, 0));
  parent.SetLocalEulerAngles(Vec3(0, 0, 90));
  engine::Node& child = s.CreateObject("C", &parent).node();
  child.SetPosition(Vec3(3, 4, 5));
  ExpectNear(child.position(), Vec3(3, 4, 5));
  const engine::Quat target = engine::Euler(10, 20, 30);
  child.SetRotation(target);
  EXPECT_NEAR(std::fabs(glm::dot(child.rotation(), target)), 1.0f, 1e-5f);
}

}  // namespace
