#pragma once

#include <cstddef>
#include <vector>

class btDbvt;
struct btDbvtNode;

namespace engine::physics_detail {

// Bullet's trees grow by inserting one leaf after another, each beside the leaf it lands
// nearest: scenery laid out in rows makes a chain (2,300 props, a depth in the seventies), and
// every box that moves or asks walks it from the root. A tree that has grown by a good share is
// built again here, balanced over its leaves in the order they stand, from its own branches:
// every walk of it finds the same leaves in the same order as before (Bullet's walks visit the
// leaves they meet from the last to the first), only through fewer branches. Nothing is
// allocated once the room is made.
class StillTree {
 public:
  // Trees below this many leaves are left as they are: their walks are short whatever their
  // shape.
  static constexpr int kSmallest = 64;

  // Room for trees of `leaves` leaves.
  void Reserve(std::size_t leaves);

  // Builds `tree` again, balanced, if it has at least doubled (or halved) since it was last
  // looked at, is no longer small, and runs deeper than twice a balanced tree. True if built.
  bool Keep(btDbvt& tree);

  // The longest way from the root to a leaf, in nodes (0 for an empty tree).
  int Depth(const btDbvt& tree);

  // Builds `tree` again, balanced over its leaves in their order.
  void Balance(btDbvt& tree);

 private:
  btDbvtNode* Build(std::size_t from, std::size_t to, btDbvtNode* parent);

  int lookedAt_ = 0;  // the leaves when the tree was last looked at
  std::vector<btDbvtNode*> leaves_;
  std::vector<btDbvtNode*> branches_;
  std::vector<const btDbvtNode*> walk_;
  std::vector<int> depths_;
};

}  // namespace engine::physics_detail
