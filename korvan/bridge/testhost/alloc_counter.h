// Counting the calling thread's allocations in a test binary.
//
// alloc_counter.cc replaces malloc and the global operator new forms; a test
// binary that links it and exports them (-rdynamic) also sees the calls of a
// module it loads with dlopen. Sanitizer builds own the allocator: there
// nothing is replaced and kCountsAllocations is false.
#pragma once

#include <cstddef>

namespace korvan::testhost {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kCountsAllocations = false;
#else
inline constexpr bool kCountsAllocations = true;
#endif

// Starts counting this thread's allocations from zero.
void StartCountingAllocations();
// Stops counting and answers how many allocations were counted.
long StopCountingAllocations();
// A StartProcessing hook: counts the allocations of the call it surrounds.
void CountAround(bool before);
// Of the last counting: the allocations counted.
long CountedAllocations();
// Of the last counting: the allocations counted less the blocks freed
// meanwhile (blocks from before the counting included), and the largest
// size asked for.
long HeldAllocations();
size_t LargestAllocation();

}  // namespace korvan::testhost
