#pragma once

// Every allocation a bench program makes through operator new is counted, so a bench can show
// what one call or one frame allocates. A program has it by linking `bench_counted_new`.

#include <cstdint>

namespace bench {

// Allocations counted so far.
std::uint64_t Allocations();

// Adds one to the count. A plain increment, not a locked one, so that counting adds no cost of
// its own to every peer that allocates; a count made on another thread at the same moment may be
// lost, never torn.
void CountAllocation();

// Called on each allocation in place of CountAllocation, when set: for a bench that counts only
// some threads or keeps where allocations come from (it counts through CountAllocation itself).
using AllocationHook = void (*)();
void SetAllocationHook(AllocationHook hook);

}  // namespace bench
