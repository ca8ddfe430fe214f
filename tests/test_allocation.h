// The global operator new of a test program, replaced when test_allocation.cpp is linked:
// it keeps the balance of live allocations, so that a test can see everything given back,
// and fails on demand, so that a test can see a command run out of memory at a chosen
// point. Until a failure is asked for, every allocation succeeds.
#pragma once

namespace kestrow::test_support {

// Allocations made and not yet freed.
long liveAllocations();
// The allocation after `allocations` more succeed throws std::bad_alloc, once.
void failAllocation(long allocations);
// Whether the failure asked for has happened; asks for no further failure.
bool allocationFailed();

}  // namespace kestrow::test_support
