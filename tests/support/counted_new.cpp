/*
 * Replaces the program's global operator new and delete with versions built on malloc() and
 * free(), adding one to a shared counter per allocation request. Tests read the counter through
 * Allocations() before and after a stretch of code and compare. When counting is switched off, the
 * operators are left out and the counter stays 0.
 */
#include "tests/support/counted_new.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Atomic because threads may allocate at once, and constant-initialized, so allocations during
// static initialization count too.
std::atomic<long> g_allocations{0};
}  // namespace

long test::Allocations() {
  return g_allocations.load();
}

#if FC_COUNT_ALLOCATIONS
// Out of line: inlined, GCC 12 pairs the malloc() or free() inside with the caller's `new` or
// `delete` and reports a mismatch that is not there.
[[gnu::noinline]] void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like a failure here.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size) {
  // Forwards, so an array allocation is counted once.
  return operator new(size);
}
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
#endif
