// Storage for the search's nodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "search/search_node.h"

namespace kestrow {

// Storage for nodes, taken from large blocks and reused: a search creates tens of
// thousands of nodes and each move frees most of them again. A freed slot is marked in its
// block's bit map, and a new node takes the lowest free slot of the lowest block that has
// one, so that the nodes of a search are written in address order, and nothing is read
// from a freed slot to find the next. The blocks are mapped from the system directly, so
// that a block given back leaves the process.
class NodePool {
  public:
    NodePool() = default;
    ~NodePool();
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;

    template <typename... Arguments>
    SearchNode* create(const Arguments&... arguments) {
        const Taken taken = takeSlot();
        SearchNode* node = new (taken.storage) SearchNode(arguments...);
        node->poolIndex = taken.index;
        ++liveInBlock_[taken.index / SLOTS_PER_BLOCK];
        return node;
    }
    void destroy(SearchNode* node);
    // Maps blocks, with their pages, until at least `slots` slots are free or in use.
    void reserve(std::size_t slots);
    // Gives the blocks that hold no node back to the system, as many as it takes to leave
    // at most `keep` free slots, or all of them; the storage of live nodes never moves.
    // Looks at every block, so it is for after a release that freed far more than the next
    // search needs.
    void trim(std::size_t keep);
    std::size_t freeSlots() const { return freeSlots_; }
    // The node living in the slot of that index.
    SearchNode* nodeAt(std::uint32_t index) const {
        return &blocks_[index / SLOTS_PER_BLOCK][index % SLOTS_PER_BLOCK].node;
    }
    std::size_t bytesReserved() const { return blocksHeld_ * BLOCK_BYTES; }

  private:
    union Slot {
        Slot() {}
        ~Slot() {}
        SearchNode node;
    };
    // Blocks of 64 KiB (512 nodes): a small table does not hold much more than it uses.
    static constexpr std::size_t BLOCK_BYTES = std::size_t{64} << 10;
    // Blocks are cut from mappings of sixteen, in order: one mapping for every 8,192
    // nodes, and still a block can go back on its own. Block b is block b % 16 of chunk
    // b / 16. Emscripten gives back only whole mappings, so there every block is one.
#ifdef __EMSCRIPTEN__
    static constexpr std::size_t BLOCKS_PER_CHUNK = 1;
#else
    static constexpr std::size_t BLOCKS_PER_CHUNK = 16;
#endif
    static constexpr std::size_t CHUNK_BYTES = BLOCK_BYTES * BLOCKS_PER_CHUNK;
    static constexpr std::size_t SLOTS_PER_BLOCK = BLOCK_BYTES / sizeof(Slot);
    static_assert((SLOTS_PER_BLOCK & (SLOTS_PER_BLOCK - 1)) == 0, "slot indices split by shifts");
    static_assert(SLOTS_PER_BLOCK % 64 == 0, "a block's bit map is whole words");
    static_assert(SLOTS_PER_BLOCK <= 65535, "a block's count of live nodes fits 16 bits");
    // Bit s of word w of a block's words: slot 64 w + s of the block is free.
    static constexpr std::size_t WORDS_PER_BLOCK = SLOTS_PER_BLOCK / 64;
    Slot* newBlock();
    void giveBack(std::size_t block);
    static void poison(void* storage, std::size_t bytes);
    static void unpoison(void* storage, std::size_t bytes);
    struct Taken {
        void* storage;
        std::uint32_t index;
    };
    Taken takeSlot();

    // A block given back leaves a null entry, so that the indices of the others stay.
    std::vector<Slot*> blocks_;
    std::vector<void*> chunks_;
    std::vector<std::uint16_t> liveInBlock_;
    // The blocks' free-slot bits, WORDS_PER_BLOCK words a block: bit b of word w stands for
    // the slot of index 64 w + b.
    std::vector<std::uint64_t> freeBits_;
    std::size_t blocksHeld_ = 0;
    // The last block's slots from here on have never held a node; they are not free slots.
    std::size_t usedInLastBlock_ = SLOTS_PER_BLOCK;
    // Every word of freeBits_ below this one is 0.
    std::size_t lowestFreeWord_ = 0;
    std::size_t freeSlots_ = 0;
};

}  // namespace kestrow
