#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace engine::physics_detail {

// Bullet allocates as pairs of bodies begin and end to touch (a ragdoll's compound shapes make
// and drop their pair caches and child algorithms every few steps) and as the broadphase files
// moved boxes: a frame of play must not reach the heap for that. Its memory comes from free
// lists by size instead, which keep every block given back for the next request of its size and
// start with a stock laid out at start-up; a block past the largest size, or a request when its
// list is empty, is a fresh one from the heap. Installed once for the process before Bullet
// allocates anything; builds with AddressSanitizer keep Bullet on the plain heap, where misuse
// shows.
void UseBulletPools();

// `count` requests of `bytes` bytes that play may make of Bullet.
struct BulletNeed {
  std::size_t bytes = 0;
  std::size_t count = 0;
};

// Blocks ready for all of `needs` at once (what a load expects play to ask for: the proxies, tree
// nodes, shapes and objects of the colliders it may show), on top of what each list keeps for
// Bullet's own traffic. Needs of sizes that share a list add up. Nothing without pools.
void StockBulletPools(std::span<const BulletNeed> needs);

// False in builds that keep Bullet on the plain heap.
bool BulletPoolsInUse();

// Blocks taken from the heap so far (the stock included): what a frame that needed more than
// the lists held shows.
std::uint64_t BulletPoolFreshBlocks();

}  // namespace engine::physics_detail
