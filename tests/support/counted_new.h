#pragma once

// Counts C++ allocations, for tests that show a path makes none once warm: a test program has it
// by linking `test_counted_new`. Sanitizer runtimes own operator new themselves, so there the
// count is not taken and FC_COUNT_ALLOCATIONS is 0 (such tests skip).

#if defined(__SANITIZE_ADDRESS__)
#define FC_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FC_COUNT_ALLOCATIONS 0
#endif
#endif
#ifndef FC_COUNT_ALLOCATIONS
#define FC_COUNT_ALLOCATIONS 1
#endif

namespace test {

// Allocations made through operator new so far (always 0 where they are not counted).
long Allocations();

}  // namespace test
