#include "search/node_pool.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#include <algorithm>
#include <bit>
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

// The system's side of the storage: address space for the blocks of one chunk, their
// pages, and giving them back.
#ifdef _WIN32
// One reservation per chunk, committed whole; its pages still come when first written. A
// block given back is decommitted and stays in the reservation, which goes back whole.
constexpr bool HOLES_STAY_RESERVED = true;

void* mapChunk(std::size_t bytes) {
    void* storage = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (storage == nullptr) {
        throw std::bad_alloc();
    }
    return storage;
}
void populate(void*, std::size_t) {}
void unmapBlock(void* block, std::size_t bytes) {
    VirtualFree(block, bytes, MEM_DECOMMIT);
}
void unmapChunk(void* chunk, std::size_t) {
    VirtualFree(chunk, 0, MEM_RELEASE);
}
#else
// A block given back is unmapped, and the system may map its hole again for someone else.
constexpr bool HOLES_STAY_RESERVED = false;

void* mapChunk(std::size_t bytes) {
    void* storage =
        mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (storage == MAP_FAILED) {
        throw std::bad_alloc();
    }
    return storage;
}
// The pages of a block are asked for in one call: the search fills every slot of a block in
// turn, and one call costs far less than a page fault for each of its sixteen pages. A
// kernel without the call (before Linux 5.14) refuses it, and the pages then come one fault
// at a time.
void populate([[maybe_unused]] void* block, [[maybe_unused]] std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    madvise(block, bytes, MADV_POPULATE_WRITE);
#endif
}
void unmapBlock(void* block, std::size_t bytes) {
    munmap(block, bytes);
}
void unmapChunk(void* chunk, std::size_t bytes) {
    munmap(chunk, bytes);
}
#endif

}  // namespace

NodePool::~NodePool() {
    for (std::size_t chunk = 0; chunk < chunks_.size(); ++chunk) {
        const std::size_t first = chunk * BLOCKS_PER_CHUNK;
        const std::size_t end = std::min(first + BLOCKS_PER_CHUNK, blocks_.size());
        const bool whole = std::all_of(blocks_.begin() + static_cast<std::ptrdiff_t>(first),
                                       blocks_.begin() + static_cast<std::ptrdiff_t>(end),
                                       [](const Slot* block) { return block != nullptr; });
        // A hole that the system may have mapped again for someone else is not the
        // chunk's to give back: such a chunk goes back block by block, its unused end
        // with it.
        if (whole || HOLES_STAY_RESERVED) {
            unpoison(chunks_[chunk], CHUNK_BYTES);
            unmapChunk(chunks_[chunk], CHUNK_BYTES);
            continue;
        }
        for (std::size_t block = first; block < end; ++block) {
            if (blocks_[block] != nullptr) {
                giveBack(block);
            }
        }
        char* const unused = static_cast<char*>(chunks_[chunk]) + (end - first) * BLOCK_BYTES;
        if (end - first < BLOCKS_PER_CHUNK) {
            unmapBlock(unused, (BLOCKS_PER_CHUNK - (end - first)) * BLOCK_BYTES);
        }
    }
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

// The next block of the current chunk, or of a new one, with its pages.
NodePool::Slot* NodePool::newBlock() {
    // Room for the entry first: once the block is cut from its chunk, nothing can fail.
    if (blocks_.size() == blocks_.capacity()) {
        blocks_.reserve(2 * blocks_.size() + BLOCKS_PER_CHUNK);
        liveInBlock_.reserve(blocks_.capacity());
        freeBits_.reserve(blocks_.capacity() * WORDS_PER_BLOCK);
    }
    if (blocks_.size() % BLOCKS_PER_CHUNK == 0) {
        if (chunks_.size() == chunks_.capacity()) {
            chunks_.reserve(2 * chunks_.size() + 1);
        }
        chunks_.push_back(mapChunk(CHUNK_BYTES));
    }
    Slot* const block = reinterpret_cast<Slot*>(static_cast<char*>(chunks_.back()) +
                                                blocks_.size() % BLOCKS_PER_CHUNK * BLOCK_BYTES);
    populate(block, BLOCK_BYTES);
    poison(block, BLOCK_BYTES);
    blocks_.push_back(block);
    liveInBlock_.push_back(0);
    freeBits_.resize(freeBits_.size() + WORDS_PER_BLOCK, 0);
    ++blocksHeld_;
    return block;
}

void NodePool::giveBack(std::size_t block) {
    unpoison(blocks_[block], BLOCK_BYTES);
    unmapBlock(blocks_[block], BLOCK_BYTES);
    blocks_[block] = nullptr;
    --blocksHeld_;
}

NodePool::Taken NodePool::takeSlot() {
    std::uint32_t index = 0;
    if (freeSlots_ != 0) {
        // The lowest free slot: some word from lowestFreeWord_ on has its bit.
        while (freeBits_[lowestFreeWord_] == 0) {
            ++lowestFreeWord_;
        }
        std::uint64_t& word = freeBits_[lowestFreeWord_];
        index = static_cast<std::uint32_t>(64 * lowestFreeWord_ + std::countr_zero(word));
        word &= word - 1;
        --freeSlots_;
    } else {
        if (usedInLastBlock_ == SLOTS_PER_BLOCK) {
            newBlock();
            usedInLastBlock_ = 0;
        }
        index =
            static_cast<std::uint32_t>((blocks_.size() - 1) * SLOTS_PER_BLOCK + usedInLastBlock_++);
    }
    Slot* const slot = &blocks_[index / SLOTS_PER_BLOCK][index % SLOTS_PER_BLOCK];
    unpoison(slot, sizeof(Slot));
    return Taken{&slot->node, index};
}

void NodePool::destroy(SearchNode* node) {
    const std::uint32_t index = node->poolIndex;
    --liveInBlock_[index / SLOTS_PER_BLOCK];
    node->~SearchNode();
    freeBits_[index / 64] |= std::uint64_t{1} << (index % 64);
    lowestFreeWord_ = std::min<std::size_t>(lowestFreeWord_, index / 64);
    ++freeSlots_;
    poison(node, sizeof(Slot));
}

void NodePool::reserve(std::size_t slots) {
    while (blocks_.size() * SLOTS_PER_BLOCK < slots) {
        newBlock();
        // The block before it gives the slots it never used to the free ones, and every
        // slot of the new block is free: no block is left with an unused tail.
        const auto markFree = [this](std::size_t first, std::size_t end) {
            for (std::size_t index = first; index < end; ++index) {
                freeBits_[index / 64] |= std::uint64_t{1} << (index % 64);
            }
            freeSlots_ += end - first;
            lowestFreeWord_ = std::min(lowestFreeWord_, first / 64);
        };
        const std::size_t newFirst = (blocks_.size() - 1) * SLOTS_PER_BLOCK;
        if (blocks_.size() >= 2 && usedInLastBlock_ < SLOTS_PER_BLOCK) {
            markFree(newFirst - SLOTS_PER_BLOCK + usedInLastBlock_, newFirst);
        }
        markFree(newFirst, newFirst + SLOTS_PER_BLOCK);
        usedInLastBlock_ = SLOTS_PER_BLOCK;
    }
}

void NodePool::trim(std::size_t keep) {
    if (freeSlots_ <= keep) {
        return;
    }
    // Empty blocks go, the first ones first, until the free slots left are few enough. The
    // last block stays: its slots that never held a node are not free slots.
    std::size_t excess = freeSlots_ - keep;
    std::vector<bool> givenBack(blocks_.size(), false);
    bool anyGivenBack = false;
    for (std::size_t block = 0; block + 1 < blocks_.size() && excess > 0; ++block) {
        if (blocks_[block] != nullptr && liveInBlock_[block] == 0) {
            givenBack[block] = true;
            anyGivenBack = true;
            excess -= std::min(excess, SLOTS_PER_BLOCK);
        }
    }
    if (!anyGivenBack) {
        return;
    }
    // A block that goes had every slot free.
    for (std::size_t block = 0; block < blocks_.size(); ++block) {
        if (givenBack[block]) {
            std::fill_n(freeBits_.begin() + static_cast<std::ptrdiff_t>(block * WORDS_PER_BLOCK),
                        WORDS_PER_BLOCK, 0);
            freeSlots_ -= SLOTS_PER_BLOCK;
        }
    }
    for (std::size_t block = 0; block < blocks_.size(); ++block) {
        if (givenBack[block]) {
            giveBack(block);
        }
    }
}

}  // namespace kestrow
