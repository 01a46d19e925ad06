/*
 * Measures how deep a btDbvt runs and relinks its existing nodes into a balanced shape. Keep
 * decides by leaf count and depth; Balance then flattens the tree into leaves_ and branches_,
 * which Build joins again recursively. The scratch vectors are shared, so calls on one StillTree
 * must not overlap.
 */
#include "engine/physics/still_tree.h"

#include <BulletCollision/BroadphaseCollision/btDbvt.h>

#include <algorithm>
#include <bit>

namespace engine::physics_detail {

void StillTree::Reserve(std::size_t leaves) {
  leaves_.reserve(leaves);
  branches_.reserve(leaves);
  walk_.reserve(leaves);
  depths_.reserve(leaves);
}

bool StillTree::Keep(btDbvt& tree) {
  const int leaves = tree.m_leaves;
  if (leaves < 2 * lookedAt_ && 2 * leaves > lookedAt_) return false;
  // Set before the tests below, so a tree they turn down is not measured again until its count
  // doubles or halves.
  lookedAt_ = leaves;
  if (leaves < kSmallest) return false;
  // Nodes from root to deepest leaf when balanced: 64 leaves give 6 + 1 = 7, so a depth above 14
  // is rebuilt.
  const int balanced = std::bit_width(static_cast<unsigned>(leaves - 1)) + 1;
  if (Depth(tree) <= 2 * balanced) return false;
  Balance(tree);
  return true;
}

int StillTree::Depth(const btDbvt& tree) {
  if (!tree.m_root) return 0;
  walk_.clear();
  depths_.clear();
  walk_.push_back(tree.m_root);
  depths_.push_back(1);
  int deepest = 0;
  while (!walk_.empty()) {
    const btDbvtNode* n = walk_.back();
    const int d = depths_.back();
    walk_.pop_back();
    depths_.pop_back();
    deepest = std::max(deepest, d);
    if (n->isinternal()) {
      walk_.push_back(n->childs[0]);
      depths_.push_back(d + 1);
      walk_.push_back(n->childs[1]);
      depths_.push_back(d + 1);
    }
  }
  return deepest;
}

void StillTree::Balance(btDbvt& tree) {
  if (!tree.m_root || tree.m_root->isleaf()) return;
  // The leaves from the first to the last, and the branches to build with again.
  leaves_.clear();
  branches_.clear();
  walk_.clear();
  walk_.push_back(tree.m_root);
  while (!walk_.empty()) {
    auto* n = const_cast<btDbvtNode*>(walk_.back());
    walk_.pop_back();
    if (n->isleaf()) {
      leaves_.push_back(n);
      continue;
    }
    branches_.push_back(n);
    // childs[0] goes on last and comes off first, which keeps leaves_ in order.
    walk_.push_back(n->childs[1]);
    walk_.push_back(n->childs[0]);
  }
  tree.m_root = Build(0, leaves_.size(), nullptr);
}

btDbvtNode* StillTree::Build(std::size_t from, std::size_t to, btDbvtNode* parent) {
  if (to - from == 1) {
    btDbvtNode* leaf = leaves_[from];
    leaf->parent = parent;
    return leaf;
  }
  // Joining n leaves takes n - 1 branches, exactly what Balance gathered.
  btDbvtNode* node = branches_.back();
  branches_.pop_back();
  node->parent = parent;
  const std::size_t middle = from + (to - from) / 2;
  node->childs[0] = Build(from, middle, node);
  node->childs[1] = Build(middle, to, node);
  // Must follow both Build calls, which rewrite the volumes of inner children.
  Merge(node->childs[0]->volume, node->childs[1]->volume, node->volume);
  return node;
}

}  // namespace engine::physics_detail
