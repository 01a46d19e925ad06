/*
 * Replaces the global operator new and delete with malloc and free, and has each call of new run
 * either the installed hook or the plain count, never both.
 */
#include "bench/support/counted_new.h"

#include <atomic>
#include <cstdlib>
#include <new>

// GCC sees the replaced operators inline and takes the malloc/free inside them for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
std::atomic<std::uint64_t> g_allocations{0};
std::atomic<bench::AllocationHook> g_hook{nullptr};
}  // namespace

namespace bench {

std::uint64_t Allocations() {
  return g_allocations.load(std::memory_order_relaxed);
}

void CountAllocation() {
  g_allocations.store(g_allocations.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

void SetAllocationHook(AllocationHook hook) {
  g_hook.store(hook, std::memory_order_relaxed);
}

}  // namespace bench

void* operator new(std::size_t size) {
  if (const bench::AllocationHook hook = g_hook.load(std::memory_order_relaxed)) {
    hook();
  } else {
    bench::CountAllocation();
  }
  // malloc(0) may return null, which would look like a failure here, so an empty request asks for
  // one byte.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
// The sized form is replaced too, so both release through free.
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
