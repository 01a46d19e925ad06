/*
 * Checks node poses against matrices composed with glm and against positions worked out by hand,
 * then checks sibling order against a depth-first walk. The pose tests build their nodes in an
 * empty scene, while the order test loads a small hierarchy. Rotations are given in degrees, and
 * an unrotated node faces along positive z.
 */
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "tests/support/scene_fixture.h"

namespace {

using engine::Vec3;

// Compares axis by axis, so a failure shows which coordinate is off.
void ExpectNear(const Vec3& a, const Vec3& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

class Nodes : public test::SceneFixture {};

// A chain's world matrix is exactly the product of translate, rotate and scale of each link, as
// walking up the chain would give, with mirrored and uneven scales too.
TEST_F(Nodes, WorldMatrixIsTheChainOfLocalTransforms) {
  engine::Scene& s = engine().CreateEmptyScene();
  struct Link {
    Vec3 position;
    Vec3 euler;
    Vec3 scale;
  };
  // The second and third links each have one negative scale, which mirrors, and uneven factors, so
  // shear builds up along the chain.
  const Link links[] = {{Vec3(10, -2, 0.5f), Vec3(0, 90, 0), Vec3(2)},
                        {Vec3(-0.3f, 1.7f, 4), Vec3(33, -71, 12.5f), Vec3(1, -1.5f, 0.25f)},
                        {Vec3(0, 0.42f, 0), Vec3(-120, 5, 179), Vec3(-1, 1, 3)}};
  engine::Node* parent = nullptr;
  engine::Mat4 expected(1.0f);
  for (const Link& link : links) {
    engine::Node& n = s.CreateObject("Link").node();
    // With false the local values are kept. The first link has a null parent and stays a root.
    n.SetParent(parent, false);
    n.SetLocalPosition(link.position);
    n.SetLocalEulerAngles(link.euler);
    n.SetLocalScale(link.scale);
    // The rotation is read back from the node, so the test concerns how the matrices are composed
    // and not how Euler angles are converted.
    expected =
        expected * (glm::translate(engine::Mat4(1.0f), link.position) *
                    glm::mat4_cast(n.localRotation()) * glm::scale(engine::Mat4(1.0f), link.scale));
    const engine::Mat4 world = n.localToWorldMatrix();
    // The comparison is exact, with no tolerance. A product grouped in another way may round
    // differently and fail, even if it is equal on paper.
    for (int c = 0; c < 4; ++c) {
      for (int r = 0; r < 4; ++r) EXPECT_EQ(world[c][r], expected[c][r]) << c << "," << r;
    }
    parent = &n;
  }
}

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
  // Keeping the world pose means the local values must absorb the parent's offset, turn and scale
  // of 2, so the world scale stays 1.
  kept.SetParent(&parent, true);
  ExpectNear(kept.position(), Vec3(1, 2, 3));
  ExpectNear(kept.lossyScale(), Vec3(1));
  engine::Node& moved = s.CreateObject("Moved").node();
  moved.SetLocalPosition(Vec3(0, 0, 1));
  moved.SetParent(&parent, false);
  ExpectNear(moved.localPosition(), Vec3(0, 0, 1));
  // The local (0, 0, 1) is scaled to (0, 0, 2), turned by 90 degrees about y to (2, 0, 0), then
  // shifted by 10 to (12, 0, 0).
  ExpectNear(moved.position(), Vec3(12, 0, 0));
  ExpectNear(moved.lossyScale(), Vec3(2));
  EXPECT_EQ(parent.childCount(), 2u);
  EXPECT_EQ(parent.GetChild(1), &moved);
  // moved is already a child of parent, so this would close a cycle and has to be refused.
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
  // The offset is (3, 4, 0) with length 5, so forward is (0.6, 0.8, 0) and right, as up cross
  // forward, is (0, 0, -1).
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
  // The world position has to be taken back through the parent: (3, -1, 5) after the shift, then
  // (-1, -3, 5) locally after undoing the 90 degree turn.
  child.SetPosition(Vec3(3, 4, 5));
  ExpectNear(child.position(), Vec3(3, 4, 5));
  const engine::Quat target = engine::Euler(10, 20, 30);
  child.SetRotation(target);
  // A quaternion and its negative are the same rotation, so the dot product may be 1 or -1.
  EXPECT_NEAR(std::fabs(glm::dot(child.rotation(), target)), 1.0f, 1e-5f);
}

// ComesBefore agrees with a depth-first walk for every pair of nodes, roots and nesting alike,
// and again once siblings have swapped places.
TEST_F(Nodes, ComesBeforeIsTheOrderOfADepthFirstWalk) {
  LoadScene(R"({"objects": [
    {"name": "A", "children": [{"name": "A1", "children": [{"name": "A1a"}]}, {"name": "A2"}]},
    {"name": "B"},
    {"name": "C", "children": [{"name": "C1"}]}]})");
  const auto check = [&](const char* when) {
    std::vector<const engine::Node*> walk;
    // The lambda receives itself as a parameter because it cannot name itself to recurse.
    const auto visit = [&](const auto& self, const engine::Node& n) -> void {
      walk.push_back(&n);
      for (const engine::Node* child : n.children()) self(self, *child);
    };
    for (const engine::Node* root : scene().roots()) visit(visit, *root);
    // Guards against a short walk, which would leave the loops below with few pairs or none to
    // check.
    ASSERT_EQ(walk.size(), 7u);
    for (std::size_t i = 0; i < walk.size(); ++i) {
      for (std::size_t j = 0; j < walk.size(); ++j) {
        // The pairs include each node with itself, for which the answer must be false, and
        // ancestors with their descendants, where the ancestor comes first.
        EXPECT_EQ(engine::ComesBefore(*walk[i], *walk[j]), i < j)
            << when << ": " << walk[i]->sceneObject().name() << " / "
            << walk[j]->sceneObject().name();
      }
    }
  };
  check("as loaded");
  // The walk becomes C, C1, A, A2, A1, A1a, B, so both a root and a nested node change places, and
  // subtrees move along with them.
  Object("/C").node().SetSiblingIndex(0);
  Object("/A/A2").node().SetSiblingIndex(0);
  check("reordered");
}

}  // namespace
