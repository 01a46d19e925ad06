// Bullet's memory from free lists: every size it asks for comes back aligned and whole, and a
// block given back serves the next request of its size without reaching the heap.
#include <gtest/gtest.h>

#include <LinearMath/btAlignedAllocator.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/physics/bullet_memory.h"

namespace {

using engine::physics_detail::BulletPoolFreshBlocks;

TEST(BulletMemory, BlocksAreReusedBySize) {
  engine::physics_detail::UseBulletPools();
  if (!engine::physics_detail::BulletPoolsInUse()) GTEST_SKIP() << "Bullet on the plain heap";
  const struct {
    std::size_t size;
    bool pooled;
  } cases[] = {{1, true},    {16, true},    {17, true},    {100, true},
               {4000, true}, {60000, true}, {70000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    // More than the stock of any size, so some blocks are fresh the first time round.
    std::vector<void*> blocks;
    for (int round = 0; round < 2; ++round) {
      const std::uint64_t before = BulletPoolFreshBlocks();
      for (int i = 0; i < 300; ++i) {
        void* p = btAlignedAlloc(c.size, 16);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
        std::memset(p, 0xab, c.size);  // the whole block is ours (ASan or valgrind would say)
        blocks.push_back(p);
      }
      for (void* p : blocks) btAlignedFree(p);
      blocks.clear();
      if (round == 1) {
        // The second round finds every block the first gave back.
        EXPECT_EQ(BulletPoolFreshBlocks() - before, c.pooled ? 0u : 300u);
      }
    }
  }
}

}  // namespace
