#include "search/node_pool.h"

#ifdef _WIN32
#include <malloc.h>
#else
#include <sys/mman.h>
#endif

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define KESTROW_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTROW_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef KESTROW_ADDRESS_SANITIZER
#define KESTROW_ADDRESS_SANITIZER 0
#endif
#if KESTROW_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace kestrow {

namespace {

constexpr std::size_t PAGE_BYTES = 4096;

// Raw storage for the slots of one block; a slot holds no node until one is built in it.
// The block's pages are asked for in one call: the search fills every slot of a block in
// turn, and one call costs far less than a page fault for each of its sixteen pages (a
// fresh process's search makes a fifth as many faults). A kernel without the call (before
// Linux 5.14) refuses it, and the pages then come one fault at a time as before.
// Windows' C runtime has no aligned_alloc: its aligned blocks come from _aligned_malloc and go
// back through _aligned_free.
template <typename Slot>
Slot* allocateBlock(std::size_t bytes) {
#ifdef _WIN32
    void* storage = _aligned_malloc(bytes, PAGE_BYTES);
#else
    void* storage = std::aligned_alloc(PAGE_BYTES, bytes);
#endif
    if (storage == nullptr) {
        throw std::bad_alloc();
    }
#ifdef MADV_POPULATE_WRITE
    madvise(storage, bytes, MADV_POPULATE_WRITE);
#endif
    return static_cast<Slot*>(storage);
}

}  // namespace

void NodePool::FreeBlock::operator()(Slot* block) const {
    unpoison(block, BLOCK_BYTES);
#ifdef _WIN32
    _aligned_free(block);
#else
    std::free(block);
#endif
}

// Under AddressSanitizer a slot that holds no node is poisoned, so that a use of a freed
// node is reported as it would be with one allocation per node.
void NodePool::poison([[maybe_unused]] void* storage, [[maybe_unused]] std::size_t bytes) {
#if KESTROW_ADDRESS_SANITIZER
    // The region is raw storage on purpose; the interface only records its address.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    __asan_poison_memory_region(storage, bytes);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif
}

void NodePool::unpoison([[maybe_unused]] void* storage, [[maybe_unused]] std::size_t bytes) {
#if KESTROW_ADDRESS_SANITIZER
    __asan_unpoison_memory_region(storage, bytes);
#endif
}

std::unique_ptr<NodePool::Slot[], NodePool::FreeBlock> NodePool::newBlock() {
    Slot* block = allocateBlock<Slot>(BLOCK_BYTES);
    poison(block, BLOCK_BYTES);
    return std::unique_ptr<Slot[], FreeBlock>(block);
}

NodePool::Taken NodePool::takeSlot() {
    Slot* slot = free_;
    std::uint32_t index = 0;
    if (slot != nullptr) {
        unpoison(slot, sizeof(Slot));
        free_ = slot->link.next;
        index = static_cast<std::uint32_t>(slot->link.index);
    } else {
        if (usedInLastBlock_ == SLOTS_PER_BLOCK) {
            blocks_.push_back(newBlock());
            usedInLastBlock_ = 0;
        }
        index =
            static_cast<std::uint32_t>((blocks_.size() - 1) * SLOTS_PER_BLOCK + usedInLastBlock_);
        slot = &blocks_.back()[usedInLastBlock_++];
        unpoison(slot, sizeof(Slot));
    }
    prefetchNextSlot();
    return Taken{&slot->node, index};
}

// The slot that the next node will take is asked for now, for writing, so that building the
// node does not wait for memory that a release left long ago.
void NodePool::prefetchNextSlot() const {
    const void* next = free_;
    if (next == nullptr && usedInLastBlock_ < SLOTS_PER_BLOCK) {
        next = &blocks_.back()[usedInLastBlock_];
    }
    if (next == nullptr) {
        return;
    }
    const char* bytes = static_cast<const char*>(next);
    for (std::size_t offset = 0; offset < sizeof(Slot); offset += 64) {
        __builtin_prefetch(bytes + offset, 1);
    }
}

void NodePool::destroy(SearchNode* node) {
    const std::uint32_t index = node->poolIndex;
    node->~SearchNode();
    Slot* slot = reinterpret_cast<Slot*>(node);
    slot->link.index = index;
    slot->link.next = free_;
    free_ = slot;
    poison(slot, sizeof(Slot));
}

}  // namespace kestrow
