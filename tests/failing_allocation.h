// Allocations of a test program that fail on demand, so that a test can see a command run
// out of memory at a chosen point. Linking failing_allocation.cpp replaces the program's
// global operator new; until a failure is asked for, every allocation succeeds.
#pragma once

namespace kestrow::test_support {

// The allocation after `allocations` more succeed throws std::bad_alloc, once.
void failAllocation(long allocations);
// Whether the failure asked for has happened; asks for no further failure.
bool allocationFailed();

}  // namespace kestrow::test_support
