// Storage for the search's nodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "search/search_node.h"

namespace kestrow {

// Storage for nodes, taken from large blocks and reused through a free list: a search
// creates tens of thousands of nodes and each move frees most of them again.
class NodePool {
  public:
    NodePool() = default;
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;

    template <typename... Arguments>
    SearchNode* create(const Arguments&... arguments) {
        const Taken taken = takeSlot();
        SearchNode* node = new (taken.storage) SearchNode(arguments...);
        node->poolIndex = taken.index;
        return node;
    }
    void destroy(SearchNode* node);
    // The node living in the slot of that index.
    SearchNode* nodeAt(std::uint32_t index) const {
        return &blocks_[index / SLOTS_PER_BLOCK][index % SLOTS_PER_BLOCK].node;
    }
    std::size_t bytesReserved() const { return blocks_.size() * BLOCK_BYTES; }

  private:
    // A free slot keeps its link in its last bytes, where a node keeps the fields that a
    // release reads, so that freeing a node writes no other cache line of it.
    union Slot;
    struct FreeLink {
        unsigned char unused[sizeof(SearchNode) - sizeof(void*) - sizeof(std::uint64_t)];
        std::uint64_t index;
        Slot* next;
    };
    union Slot {
        Slot() {}
        ~Slot() {}
        FreeLink link;
        SearchNode node;
    };
    static_assert(sizeof(FreeLink) == sizeof(SearchNode), "the link ends where the node ends");
    // Blocks of 64 KiB (256 nodes): a few hundred allocations for a search of 100,000 nodes,
    // and a small table does not hold much more than it uses.
    static constexpr std::size_t BLOCK_BYTES = std::size_t{64} << 10;
    static constexpr std::size_t SLOTS_PER_BLOCK = BLOCK_BYTES / sizeof(Slot);
    static_assert((SLOTS_PER_BLOCK & (SLOTS_PER_BLOCK - 1)) == 0, "slot indices split by shifts");
    struct FreeBlock {
        void operator()(Slot* block) const;
    };

    static std::unique_ptr<Slot[], FreeBlock> newBlock();
    static void poison(void* storage, std::size_t bytes);
    static void unpoison(void* storage, std::size_t bytes);
    struct Taken {
        void* storage;
        std::uint32_t index;
    };
    Taken takeSlot();
    void prefetchNextSlot() const;

    std::vector<std::unique_ptr<Slot[], FreeBlock>> blocks_;
    std::size_t usedInLastBlock_ = SLOTS_PER_BLOCK;
    Slot* free_ = nullptr;
};

}  // namespace kestrow
