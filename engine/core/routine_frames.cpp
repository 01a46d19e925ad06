// Where coroutine frames live: blocks in size classes, each class a free list kept by the thread
// that frees them. Routines run on the game thread, so in practice one set of lists serves them
// all; a frame freed on another thread only joins that thread's lists.

#include <array>
#include <cstddef>
#include <new>

#include "engine/core/routine.h"

#if defined(__SANITIZE_ADDRESS__)
#define FC_ROUTINE_FRAME_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FC_ROUTINE_FRAME_POOL 0
#endif
#endif
#ifndef FC_ROUTINE_FRAME_POOL
#define FC_ROUTINE_FRAME_POOL 1
#endif

namespace engine::detail {

#if FC_ROUTINE_FRAME_POOL

namespace {

// Each block starts with a header naming its class, so freeing needs no size from the caller.
// The header keeps the frame at the alignment operator new gives.
constexpr std::size_t kHeader = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
constexpr std::size_t kGranule = 64;
constexpr std::size_t kClasses = 64;  // frames up to 4 KiB are pooled; larger go to the heap
constexpr std::size_t kUnpooled = kClasses;

struct FreeBlock {
  FreeBlock* next;
};

// Frames up to 1 KiB (routine bodies with a few locals) are kept waiting, this many of each size.
constexpr std::size_t kWarmClasses = 16;
constexpr std::size_t kWarmFrames = 8;

struct FramePool {
  std::array<FreeBlock*, kClasses> heads{};
  std::array<std::size_t, kClasses> free{};
  ~FramePool();
};

// Set once the thread's pool is gone (thread exit): later frees go straight to the heap.
thread_local bool t_poolClosed = false;

FramePool::~FramePool() {
  t_poolClosed = true;
  for (FreeBlock*& head : heads) {
    while (head) {
      FreeBlock* next = head->next;
      ::operator delete(static_cast<void*>(head));
      head = next;
    }
  }
}

FramePool& Pool() {
  thread_local FramePool pool;
  return pool;
}

std::size_t* HeaderOf(void* frame) {
  return reinterpret_cast<std::size_t*>(static_cast<char*>(frame) - kHeader);
}

}  // namespace

void* AllocateRoutineFrame(std::size_t size) {
  const std::size_t cls = (size + kGranule - 1) / kGranule;
  void* block = nullptr;
  std::size_t tag = kUnpooled;
  if (cls < kClasses && !t_poolClosed) {
    tag = cls;
    FramePool& pool = Pool();
    FreeBlock*& head = pool.heads[cls];
    if (head) {
      block = head;
      head = head->next;
      --pool.free[cls];
    } else {
      block = ::operator new(kHeader + cls * kGranule);
    }
  } else {
    block = ::operator new(kHeader + size);
  }
  *static_cast<std::size_t*>(block) = tag;
  return static_cast<char*>(block) + kHeader;
}

void FreeRoutineFrame(void* frame) noexcept {
  if (!frame) return;
  std::size_t* header = HeaderOf(frame);
  const std::size_t tag = *header;
  if (tag == kUnpooled || t_poolClosed) {
    ::operator delete(static_cast<void*>(header));
    return;
  }
  FramePool& pool = Pool();
  FreeBlock*& head = pool.heads[tag];
  auto* block = ::new (static_cast<void*>(header)) FreeBlock{head};
  head = block;
  ++pool.free[tag];
}

void ReserveRoutineFrames() {
  if (t_poolClosed) return;
  FramePool& pool = Pool();
  for (std::size_t cls = 1; cls <= kWarmClasses; ++cls) {
    while (pool.free[cls] < kWarmFrames) {
      void* block = ::operator new(kHeader + cls * kGranule);
      pool.heads[cls] = ::new (block) FreeBlock{pool.heads[cls]};
      ++pool.free[cls];
    }
  }
}

#else

void* AllocateRoutineFrame(std::size_t size) {
  return ::operator new(size);
}

void FreeRoutineFrame(void* frame) noexcept {
  ::operator delete(frame);
}

void ReserveRoutineFrames() {}

#endif

}  // namespace engine::detail
