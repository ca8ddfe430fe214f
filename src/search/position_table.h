// The graph of positions that the search grows and the game walks through. Every position
// is stored once, as a SearchNode; a position reached by two move orders is one node with
// two parents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "model/game_state.h"
#include "model/make_move.h"
#include "search/evaluation.h"

namespace kestrow {

struct SearchNode;

struct ChildEntry {
    Move move;
    SearchNode* node;  // counted in the child's refCount, not owned
};

struct SearchNode {
    SearchNode(const GameState& position, Score evaluation) : state(position), score(evaluation) {}
    // The node of the position after `move`, built in place; scored by whoever keeps it.
    SearchNode(const GameState& parent, const Move& move) : state(makeMove(parent, move)) {}

    GameState state;
    // Child entries naming this node, plus one while it is the table's current node.
    std::int32_t refCount = 0;
    Score score;
    // Empty until expanded; then one entry per legal move, in legalMoves order.
    std::vector<ChildEntry> children;
};

inline constexpr std::array<std::uint32_t, BOARD_SQUARES> SQUARE_PRIMES = {
    31,  37,  41,  43,  47,  53,  59,  61,  67,  71,  73,  79,  83,  89,  97,  101,
    103, 107, 109, 113, 127, 131, 137, 139, 149, 151, 157, 163, 167, 173, 179, 181,
    191, 193, 197, 199, 211, 223, 227, 229, 233, 239, 241, 251, 257, 263, 269, 271,
    277, 281, 283, 293, 307, 311, 313, 317, 331, 337, 347, 349, 353, 359, 367, 373,
};

// Two bits per 2x2 block of the board: the block's codes weighted by their squares' primes,
// modulo 4. Only the board enters, so it chooses the bucket and nothing more.
std::uint32_t positionHash(const GameState& position);

// One position for the table: the same board and side to move, and the same castling
// rights, en passant chance and halfmove clock, so that the game never inherits rights from
// another path to the same board.
bool samePosition(const GameState& a, const GameState& b);

// What a lookup computes once: the bucket hash and a 64-bit fingerprint of the whole
// identity that samePosition compares.
struct PositionKey {
    std::uint32_t hash;
    std::uint64_t fingerprint;
};
PositionKey positionKey(const GameState& position);

// Buckets chosen by positionHash. The hash has only two bits per 2x2 block and ignores some
// piece codes, so thousands of positions can share one bucket. Each bucket is therefore a
// small open-addressing table of its own, indexed by the fingerprint: a lookup probes a
// few contiguous entries and touches a node only when a fingerprint agrees.
class PositionMap {
public:
    PositionMap();

    SearchNode* find(const GameState& position, const PositionKey& key) const;
    // The position must not be in the map yet.
    void insert(SearchNode* node, const PositionKey& key);
    void erase(const SearchNode* node);

    std::size_t size() const { return size_; }
    std::size_t bucketCount() const { return buckets_.size(); }
    template <typename Visit>
    void forEachNode(Visit visit) const {
        for (const Bucket& bucket : buckets_) {
            for (std::uint32_t slot = 0; slot < bucket.capacity; ++slot) {
                if (bucket.slots[slot].node != nullptr) {
                    visit(bucket.slots[slot].node);
                }
            }
        }
    }
    // Bytes held by the buckets themselves, for memory figures.
    std::size_t bytesUsed() const;
    // The number of positions in each non-empty bucket: the chains that a plain chained map
    // with this hash would walk.
    std::vector<std::size_t> chainLengths() const;

private:
    struct Entry {
        std::uint32_t hash;  // kept so that growing the map touches no node
        std::uint32_t print;  // the low half of the fingerprint
        SearchNode* node;    // none in a free slot
    };
    struct Bucket {
        std::unique_ptr<Entry[]> slots;
        std::uint32_t capacity = 0;  // a power of two, or 0
        std::uint32_t count = 0;
    };

    std::size_t bucketOf(std::uint32_t hash) const;
    static void place(Bucket& bucket, const Entry& entry);
    static void growBucket(Bucket& bucket);
    void grow();

    std::vector<Bucket> buckets_;
    unsigned bucketBits_;
    std::size_t size_ = 0;
};

// Storage for nodes, taken from large blocks and reused through a free list: a search
// creates tens of thousands of nodes and each move frees most of them again.
class NodePool {
public:
    NodePool() = default;
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;

    template <typename... Arguments>
    SearchNode* create(const Arguments&... arguments) {
        return new (takeSlot()) SearchNode(arguments...);
    }
    void destroy(SearchNode* node);
    std::size_t bytesReserved() const { return blocks_.size() * BLOCK_BYTES; }

private:
    union Slot {
        Slot() {}
        ~Slot() {}
        Slot* next;
        SearchNode node;
    };
    // Blocks of 256 KiB: few enough allocations for a search of 100,000 nodes, small enough
    // that a small table does not hold much more than it uses.
    static constexpr std::size_t BLOCK_BYTES = std::size_t{256} << 10;
    static constexpr std::size_t SLOTS_PER_BLOCK = BLOCK_BYTES / sizeof(Slot);
    struct FreeBlock {
        void operator()(Slot* block) const;
    };

    static std::unique_ptr<Slot[], FreeBlock> newBlock();
    static void poison(void* storage, std::size_t bytes);
    static void unpoison(void* storage, std::size_t bytes);
    void* takeSlot();

    std::vector<std::unique_ptr<Slot[], FreeBlock>> blocks_;
    std::size_t usedInLastBlock_ = SLOTS_PER_BLOCK;
    Slot* free_ = nullptr;
};

class PositionTable {
public:
    // A table holding the root's node as its current node.
    explicit PositionTable(const GameState& root);
    ~PositionTable();
    PositionTable(const PositionTable&) = delete;
    PositionTable& operator=(const PositionTable&) = delete;

    // The node of the position, created (and evaluated) when missing, with refCount 0.
    SearchNode& nodeFor(const GameState& position);
    // The node of the position, or none; never creates.
    SearchNode* findNode(const GameState& position) const;
    // Plays a legal move from the current node: the successor's node becomes current and
    // whatever the game can no longer reach is freed.
    SearchNode& applyMove(const Move& move);
    // nodeFor of the position after `move` from `parent`, with the successor made straight
    // into the storage of the node it may become.
    SearchNode& successorNode(const SearchNode& parent, const Move& move);
    // Gives the position's node one child per legal move, once.
    void expand(const GameState& position);
    void expand(SearchNode& node);

    SearchNode& current() const { return *current_; }
    const PositionMap& positions() const { return positions_; }

    // Nodes created since the table was built (for benchmarks).
    std::uint64_t nodesCreated() const { return nodesCreated_; }
    std::uint64_t nodesExpanded() const { return nodesExpanded_; }
    // Heap bytes held by the table: nodes, child entries and the map.
    std::size_t bytesUsed() const;

private:
    void releaseNode(SearchNode* node);

    NodePool pool_;
    PositionMap positions_;
    SearchNode* current_;
    std::uint64_t nodesCreated_ = 0;
    std::uint64_t nodesExpanded_ = 0;
};

}  // namespace kestrow
