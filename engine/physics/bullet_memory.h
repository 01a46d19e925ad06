#pragma once

#include <cstddef>
#include <cstdint>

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

// At least `count` blocks ready for Bullet's requests of `bytes` bytes (what a load expects play
// to ask for: the proxies and tree nodes of the colliders it may show). Nothing without pools.
void StockBulletPools(std::size_t bytes, std::size_t count);

// False in builds that keep Bullet on the plain heap.
bool BulletPoolsInUse();

// Blocks taken from the heap so far (the stock included): what a frame that needed more than
// the lists held shows.
std::uint64_t BulletPoolFreshBlocks();

}  // namespace engine::physics_detail
