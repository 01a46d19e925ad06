#include "engine/physics/bullet_memory.h"

#include <LinearMath/btAlignedAllocator.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define ENGINE_BULLET_POOLS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ENGINE_BULLET_POOLS 0
#endif
#endif
#ifndef ENGINE_BULLET_POOLS
#define ENGINE_BULLET_POOLS 1
#endif

namespace engine::physics_detail {

namespace {

std::atomic<std::uint64_t> g_fresh{0};

#if ENGINE_BULLET_POOLS

// Blocks of 32 bytes to 64 KiB, each twice the one before; a header in front says which list a
// block goes back to. Sixteen bytes keep what follows as aligned as the heap's own blocks.
constexpr int kClasses = 12;
constexpr std::size_t kHeader = 16;
constexpr std::size_t kLarge = kClasses;  // not pooled: straight back to the heap

constexpr std::size_t BlockSize(std::size_t cls) {
  return std::size_t{32} << cls;
}

// What a level's physics keeps busy at its peak, with room: a ragdoll against the scenery makes
// a few hundred small blocks and tens of larger ones.
constexpr std::array<int, kClasses> kStock = {256, 256, 256, 128, 64, 32, 16, 8, 4, 2, 0, 0};

struct Free {
  Free* next;
};

class Pools {
 public:
  Pools() {
    for (std::size_t cls = 0; cls < kClasses; ++cls) {
      for (int i = 0; i < kStock[cls]; ++i) Push(cls, Fresh(BlockSize(cls)));
    }
  }

  void* Allocate(std::size_t size) {
    const std::size_t cls = ClassOf(size);
    char* block = nullptr;
    if (cls < kClasses) {
      std::lock_guard lock(mutex_);
      if (Free* f = lists_[cls]) {
        lists_[cls] = f->next;
        --counts_[cls];
        block = reinterpret_cast<char*>(f);
      }
    }
    if (!block) block = Fresh(cls < kClasses ? BlockSize(cls) : size + kHeader);
    *reinterpret_cast<std::size_t*>(block) = cls;
    return block + kHeader;
  }

  // The list that serves `size` bytes, kClasses past the largest.
  static std::size_t ClassOf(std::size_t size) {
    std::size_t cls = 0;
    while (cls < kClasses && BlockSize(cls) < size + kHeader) ++cls;
    return cls;
  }

  // At least `counts[cls]` blocks ready in each list besides its start-up stock.
  void Stock(const std::array<std::size_t, kClasses>& counts) {
    std::lock_guard lock(mutex_);
    for (std::size_t cls = 0; cls < kClasses; ++cls) {
      const std::size_t wanted = counts[cls] + static_cast<std::size_t>(kStock[cls]);
      while (counts_[cls] < wanted) Push(cls, Fresh(BlockSize(cls)));
    }
  }

  void Release(void* p) {
    if (!p) return;
    char* block = static_cast<char*>(p) - kHeader;
    const std::size_t cls = *reinterpret_cast<std::size_t*>(block);
    if (cls == kLarge) {
      ::operator delete(block);
      return;
    }
    std::lock_guard lock(mutex_);
    Push(cls, block);
  }

 private:
  static char* Fresh(std::size_t bytes) {
    g_fresh.fetch_add(1, std::memory_order_relaxed);
    return static_cast<char*>(::operator new(bytes));
  }
  void Push(std::size_t cls, char* block) {
    auto* f = reinterpret_cast<Free*>(block);
    f->next = lists_[cls];
    lists_[cls] = f;
    ++counts_[cls];
  }

  std::mutex mutex_;
  std::array<Free*, kClasses> lists_{};
  std::array<std::size_t, kClasses> counts_{};
};

// Never destroyed: Bullet objects of static lifetime may give their memory back after main.
Pools& ThePools() {
  static Pools* pools = new Pools();
  return *pools;
}

void* PoolAllocate(std::size_t size) {
  return ThePools().Allocate(size);
}
void PoolRelease(void* p) {
  ThePools().Release(p);
}

#endif

}  // namespace

void UseBulletPools() {
#if ENGINE_BULLET_POOLS
  static const bool installed = [] {
    ThePools();
    btAlignedAllocSetCustom(PoolAllocate, PoolRelease);
    return true;
  }();
  (void)installed;
#endif
}

void StockBulletPools(std::span<const BulletNeed> needs) {
#if ENGINE_BULLET_POOLS
  std::array<std::size_t, kClasses> counts{};
  for (const BulletNeed& need : needs) {
    // Bullet's aligned allocation (16 bytes) asks for room to align and to note the block in
    // front.
    const std::size_t cls = Pools::ClassOf(need.bytes + sizeof(void*) + 15);
    if (cls < kClasses) counts[cls] += need.count;
  }
  ThePools().Stock(counts);
#else
  (void)needs;
#endif
}

bool BulletPoolsInUse() {
  return ENGINE_BULLET_POOLS != 0;
}

std::uint64_t BulletPoolFreshBlocks() {
  return g_fresh.load(std::memory_order_relaxed);
}

}  // namespace engine::physics_detail
