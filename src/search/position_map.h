// Finding a position's node: the bucket hash, the identity of positions and the map.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/game_state.h"
#include "model/make_move.h"
#include "search/node_pool.h"
#include "search/search_node.h"

namespace kestrow {

inline constexpr std::array<std::uint32_t, BOARD_SQUARES> SQUARE_PRIMES =
    exactTable<BOARD_SQUARES, std::uint32_t>({
        31,  37,  41,  43,  47,  53,  59,  61,  67,  71,  73,  79,  83,  89,  97,  101,
        103, 107, 109, 113, 127, 131, 137, 139, 149, 151, 157, 163, 167, 173, 179, 181,
        191, 193, 197, 199, 211, 223, 227, 229, 233, 239, 241, 251, 257, 263, 269, 271,
        277, 281, 283, 293, 307, 311, 313, 317, 331, 337, 347, 349, 353, 359, 367, 373,
    });

// Two bits per 2x2 block of the board: the block's codes weighted by their squares' primes,
// modulo 4. Only the board enters. It spreads positions over few values (the table's
// figures in kestrow-bench show its chains), so the map chooses its buckets by the key
// instead. Kept on purpose: docs/architecture.md, What is fixed.
std::uint32_t positionHash(const Position& position);

// One position for the table: the same board and side to move, and the same castling
// rights, en passant chance and halfmove clock, so that the game never inherits rights from
// another path to the same board.
bool samePosition(const Position& a, const Position& b);

// What a lookup computes once: a 32-bit Zobrist key of the whole identity that
// samePosition compares, the exclusive or of a word for each piece on its square and one
// for each of the other parts. The map chooses the bucket by its high bits and the slot by
// its low bits, and a node keeps it, so that its successors' keys start from it.
struct PositionKey {
    std::uint32_t value;
};
PositionKey positionKey(const Position& position);

// The keys of the positions after the moves of one position, each found from the parent's
// key and the squares its move changes. Equal to positionKey of the successor.
class SuccessorKeys {
  public:
    // `parentKey` is positionKey of `parent` (the key its node keeps).
    SuccessorKeys(const Position& parent, const PositionKey& parentKey);
    // The key of the position after the move whose effect on the parent's board is
    // `effect`, and whose PackedPosition `rest` word is `childRest`.
    PositionKey keyOf(std::uint32_t childRest, const MoveEffect& effect) const;

  private:
    const Position& parent_;
    std::uint32_t boardKey_;
    std::uint32_t resetClock_;  // the clock's part of the key at 0
    std::uint32_t nextClock_;   // and at the parent's clock and one
    // The rights' part of the key of a successor that keeps the parent's castling rights
    // and gives no en-passant chance, as most do.
    std::uint32_t parentCastling_;  // the castling bits of the parent's rest word
    std::uint32_t quietRights_;
};

// Buckets chosen by the high bits of the key, each a small open-addressing table
// of its own indexed by its low bits: a lookup probes a few contiguous entries and touches a
// node only when a key agrees. The number of buckets is fixed: the map grows one bucket at a
// time, each doubling on its own, and never moves the whole of its contents at once; the key
// spreads the positions evenly over them.
class PositionMap {
  public:
    // The map names nodes by their slot in `pool`, which must outlive it.
    explicit PositionMap(const NodePool& pool);

    // A lookup's result: the node of the position, or none and the free slot where the
    // lookup stopped, which is where the position goes in.
    struct Probe {
        SearchNode* node;
        std::uint32_t freeSlot;
    };
    // The node of the position that `packed` holds and `key` keys.
    Probe probe(const PackedPosition& packed, const PositionKey& key) const;
    SearchNode* find(const PackedPosition& packed, const PositionKey& key) const {
        return probe(packed, key).node;
    }
    // A hint for a find of the key that follows soon: the slot in its bucket where the
    // lookup starts. Changes nothing.
    void prefetchBucket(const PositionKey& key) const;
    // The same two first steps for the erase of a stored node.
    void prefetchBucketOf(const SearchNode* node) const;
    void prefetchEntryOf(const SearchNode* node) const;
    // The position must not be in the map yet.
    void insert(SearchNode* node, const PositionKey& key);
    // The same, where `miss` is the probe that did not find the position, with the map
    // unchanged since: the position takes the slot it stopped at, unless its bucket grows.
    void insert(SearchNode* node, const PositionKey& key, const Probe& miss);
    void erase(const SearchNode* node);
    // Forgets every node at once; the buckets give their storage back.
    void clear();
    // Buckets keep their storage when nodes leave: this gives back what the nodes left no
    // longer need.
    void shrinkToFit();
    // Grows every bucket to hold its share of `nodes` positions without growing again.
    void reserve(std::size_t nodes);

    std::size_t size() const { return size_; }
    template <typename Visit>
    void forEachNode(Visit visit) const {
        for (const Bucket& bucket : buckets_) {
            for (std::uint32_t slot = 0; slot < bucket.capacity; ++slot) {
                if (bucket.slots[slot].node != FREE) {
                    visit(nodeOf(bucket.slots[slot]));
                }
            }
        }
    }
    // Bytes held by the buckets themselves, for memory figures.
    std::size_t bytesUsed() const;

  private:
    // Eight bytes, so that a probe reads eight entries from one cache line.
    struct Entry {
        std::uint32_t key;
        std::uint32_t node;  // the node's pool index plus one; FREE in a free slot
    };
    static constexpr std::uint32_t FREE = 0;
    SearchNode* nodeOf(const Entry& entry) const { return pool_->nodeAt(entry.node - 1); }
    static std::uint32_t entryName(const SearchNode* node) { return node->poolIndex + 1; }
    struct Bucket {
        std::unique_ptr<Entry[]> slots;
        std::uint32_t capacity = 0;  // a power of two, or 0
        std::uint32_t count = 0;
    };

    static std::size_t bucketOf(std::uint32_t key);
    static void place(Bucket& bucket, const Entry& entry);
    static void resizeBucket(Bucket& bucket, std::uint32_t capacity);

    const NodePool* pool_;
    std::vector<Bucket> buckets_;
    std::size_t size_ = 0;
};

}  // namespace kestrow
