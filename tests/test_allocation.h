// The global operator new of a test program, replaced when test_allocation.cpp is linked:
// it keeps the balance of live allocations, so that a test can see everything given back,
// counts them, and fails on demand, so that a test can see a command run out of memory at a
// chosen point. Until a failure is asked for, every allocation succeeds. Where the build
// allows it (not under the sanitizers, not on Windows) the same holds for mmap, which the
// position table's node storage maps its blocks with.
#pragma once

namespace kestrow::test_support {

// Allocations made and not yet freed.
long liveAllocations();
// Allocations asked for since the program started, failed ones included.
long allocationsMade();
// The allocation after `allocations` more succeed throws std::bad_alloc, once.
void failAllocation(long allocations);
// Whether the failure asked for has happened; asks for no further failure.
bool allocationFailed();

// Whether mmap is replaced in this build: the three below count and fail nothing otherwise.
bool mappingFaultsAvailable();
// Mappings asked for since the program started, failed ones included.
long mappingsMade();
// The mapping after `mappings` more succeed fails with ENOMEM, once.
void failMapping(long mappings);
// Whether the failure asked for has happened; asks for no further failure.
bool mappingFailed();

}  // namespace kestrow::test_support
