/*
 * Replaces the program's allocation functions with counting ones that can be told to fail. A test
 * arms a countdown, runs the code under test, then asks whether the failure came, which also
 * disarms it. The array and sized forms pass through the plain ones, so each block is counted
 * once; mmap has its own countdown where it is replaced.
 */
#include "test_allocation.h"

#include <cstdlib>
#include <new>

#ifdef KESTROW_TEST_MAPPING_FAULTS
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {
// Constant initial values are in place before other static objects are constructed, so their
// allocations are counted too.
long live = 0;
long made = 0;
long allocationsBeforeFailure = -1;  // negative: none fails
long failuresInARow = 1;             // from there on; negative: every one
bool failed = false;
long mappings = 0;
long mappingsBeforeFailure = -1;
bool mappingFailedOnce = false;
}  // namespace

namespace kestrow::test_support {

long liveAllocations() {
    return live;
}

long allocationsMade() {
    return made;
}

void failAllocation(long allocations) {
    failAllocations(allocations, 1);
}

void failAllocations(long allocations, long count) {
    allocationsBeforeFailure = allocations;
    failuresInARow = count;
    failed = false;
}

bool allocationFailed() {
    // Read before the reset. False means the chosen point was never reached; disarming also ends a
    // lasting failure.
    const bool result = failed;
    allocationsBeforeFailure = -1;
    failed = false;
    return result;
}

bool mappingFaultsAvailable() {
#ifdef KESTROW_TEST_MAPPING_FAULTS
    return true;
#else
    return false;
#endif
}

long mappingsMade() {
    return mappings;
}

void failMapping(long count) {
    mappingsBeforeFailure = count;
    mappingFailedOnce = false;
}

bool mappingFailed() {
    const bool result = mappingFailedOnce;
    mappingsBeforeFailure = -1;
    mappingFailedOnce = false;
    return result;
}

}  // namespace kestrow::test_support

#ifdef KESTROW_TEST_MAPPING_FAULTS
// Takes the place of the C library's mmap for the whole program; the mapping itself is the
// system call.
extern "C" void* mmap(void* address, std::size_t length, int protection, int flags, int file,
                      off_t offset) noexcept {
    ++mappings;
    // The decrement after the comparison disarms the countdown as it fires: from 1, the first call
    // leaves 0 and succeeds, the second fails and leaves -1.
    if (mappingsBeforeFailure >= 0 && mappingsBeforeFailure-- == 0) {
        mappingFailedOnce = true;
        errno = ENOMEM;
        return MAP_FAILED;
    }
    return reinterpret_cast<void*>(
        syscall(SYS_mmap, address, length, protection, flags, file, offset));
}
#endif

void* operator new(std::size_t size) {
    ++made;
    if (allocationsBeforeFailure == 0) {
        failed = true;
        // After failAllocations(2, 3), calls one and two succeed, three to five throw and six
        // succeeds. A negative count is never reduced, so the countdown stays at 0.
        if (failuresInARow > 0 && --failuresInARow == 0) {
            allocationsBeforeFailure = -1;
        }
        throw std::bad_alloc();
    }
    if (allocationsBeforeFailure > 0) {
        --allocationsBeforeFailure;
    }
    // malloc(0) may return null, while operator new must return a real block even for size 0.
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        ++live;
        return block;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* block) noexcept {
    if (block != nullptr) {
        --live;
        std::free(block);
    }
}
void operator delete[](void* block) noexcept {
    operator delete(block);
}
void operator delete(void* block, std::size_t) noexcept {
    operator delete(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    operator delete(block);
}
