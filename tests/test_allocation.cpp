#include "test_allocation.h"

#include <cstdlib>
#include <new>

namespace {
long live = 0;
long allocationsBeforeFailure = -1;  // negative: none fails
bool failed = false;
}  // namespace

namespace kestrow::test_support {

long liveAllocations() {
    return live;
}

void failAllocation(long allocations) {
    allocationsBeforeFailure = allocations;
    failed = false;
}

bool allocationFailed() {
    const bool result = failed;
    allocationsBeforeFailure = -1;
    failed = false;
    return result;
}

}  // namespace kestrow::test_support

void* operator new(std::size_t size) {
    if (allocationsBeforeFailure >= 0 && allocationsBeforeFailure-- == 0) {
        failed = true;
        throw std::bad_alloc();
    }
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
