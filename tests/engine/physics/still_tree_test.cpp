// A tree of what stands still built again balanced: every walk of it finds the same leaves in the
// same order as before, through far fewer branches; a small tree or one that has not grown much
// is left alone.
#include <gtest/gtest.h>

#include <BulletCollision/BroadphaseCollision/btDbvt.h>

#include <cstdint>
#include <vector>

#include "engine/physics/still_tree.h"

namespace {

using engine::physics_detail::StillTree;

struct Visits final : btDbvt::ICollide {
  using btDbvt::ICollide::Process;
  std::vector<std::intptr_t> order;
  void Process(const btDbvtNode* leaf) override {
    order.push_back(reinterpret_cast<std::intptr_t>(leaf->data));
  }
};

btDbvtVolume Box(float x, float y, float z, float half) {
  return btDbvtVolume::FromCE(btVector3(x, y, z), btVector3(half, half, half));
}

// Rows of touching boxes, each row inserted from one end to the other, as a level's scenery
// arrives among the still: a chain, a leaf at a time.
void Rows(btDbvt& tree, int count) {
  for (int i = 0; i < count; ++i) {
    tree.insert(Box(static_cast<float>(i % 40), 0.5f, static_cast<float>(i / 40), 0.55f),
                reinterpret_cast<void*>(static_cast<std::intptr_t>(i + 1)));
  }
}

// What each walk Bullet makes of the tree meets, in its order: boxes, a leaf against the tree,
// rays.
std::vector<std::vector<std::intptr_t>> Walks(btDbvt& tree) {
  std::vector<std::vector<std::intptr_t>> walks;
  const btDbvtVolume boxes[] = {Box(3, 0.5f, 2, 2), Box(20, 0.5f, 10, 30), Box(39, 1, 0, 0.2f),
                                Box(100, 0, 0, 1)};
  for (const btDbvtVolume& box : boxes) {
    Visits v;
    tree.collideTV(tree.m_root, box, v);
    walks.push_back(v.order);
  }
  btDbvt probe;
  struct Pairs final : btDbvt::ICollide {
    using btDbvt::ICollide::Process;
    std::vector<std::intptr_t> order;
    void Process(const btDbvtNode* a, const btDbvtNode*) override {
      order.push_back(reinterpret_cast<std::intptr_t>(a->data));
    }
  } pairs;
  btDbvtNode* leaf = probe.insert(Box(10, 0.5f, 3, 1.5f), nullptr);
  tree.collideTTpersistentStack(tree.m_root, leaf, pairs);
  walks.push_back(pairs.order);
  for (const btVector3& to : {btVector3(40, 0.5f, 60), btVector3(-5, 0.5f, 2)}) {
    Visits v;
    btDbvt::rayTest(tree.m_root, btVector3(-1, 0.5f, 0.2f), to, v);
    walks.push_back(v.order);
  }
  return walks;
}

TEST(StillTree, ABalancedTreeWalksAsBeforeThroughFewerBranches) {
  btDbvt tree;
  Rows(tree, 600);
  StillTree still;
  still.Reserve(600);
  const int before = still.Depth(tree);
  const auto walks = Walks(tree);
  still.Balance(tree);
  EXPECT_EQ(tree.m_leaves, 600);
  EXPECT_LE(still.Depth(tree), 11) << "was " << before;
  EXPECT_GT(before, 30) << "the rows made a chain to begin with";
  EXPECT_EQ(Walks(tree), walks);
  EXPECT_GT(walks[0].size(), 4u) << "the walks meet several leaves, so their order shows";
  EXPECT_GT(walks[4].size(), 4u);
  // Still a tree Bullet can change: leaves go and come as before.
  Visits all;
  btDbvt::enumLeaves(tree.m_root, all);
  ASSERT_EQ(all.order.size(), 600u);
  tree.insert(Box(5, 0.5f, 5, 0.5f), reinterpret_cast<void*>(std::intptr_t{1000}));
  tree.optimizeIncremental(8);
  EXPECT_EQ(tree.m_leaves, 601);
}

// When a tree is built again: once it has doubled (or halved) since it was last looked at, only
// past the small ones, and only if it runs deep.
TEST(StillTree, OnlyATreeGrownLargeAndDeepIsBuiltAgain) {
  const struct {
    const char* name;
    int first;   // leaves when first looked at
    int second;  // leaves when looked at again
    bool built;  // at the second look
  } cases[] = {
      {"small, a chain", 10, 40, false},
      {"doubled past the small ones, a chain", 40, 200, true},
      {"grown by a third", 200, 260, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    btDbvt tree;
    StillTree still;
    Rows(tree, c.first);
    still.Keep(tree);
    Rows(tree, c.second - c.first);
    const int depth = still.Depth(tree);
    EXPECT_EQ(still.Keep(tree), c.built);
    if (!c.built) {
      EXPECT_EQ(still.Depth(tree), depth);
    }
  }
}

}  // namespace
