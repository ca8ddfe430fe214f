#include "search/position_table.h"

#include <algorithm>
#include <cassert>

#include "model/make_move.h"
#include "movegen/legal_moves.h"

namespace kestrow {

std::uint32_t positionHash(const GameState& position) {
    // Products first, in one pass the compiler can vectorise; unsigned wrap-around keeps
    // every sum right modulo 4.
    std::array<std::uint32_t, BOARD_SQUARES> products;
    for (int square = 0; square < BOARD_SQUARES; ++square) {
        products[square] = static_cast<std::uint32_t>(position.board[square]) * SQUARE_PRIMES[square];
    }
    std::uint32_t hash = 0;
    for (int blockRow = 0; blockRow < 4; ++blockRow) {
        const int top = 16 * blockRow;
        for (int blockColumn = 0; blockColumn < 4; ++blockColumn) {
            const int corner = top + 2 * blockColumn;
            const std::uint32_t sum = products[corner] + products[corner + 1] +
                                      products[corner + 8] + products[corner + 9];
            const unsigned shift = (8 * blockRow + 2 * blockColumn + 2) % 32;
            hash |= (sum % 4) << shift;
        }
    }
    return hash;
}

namespace {

bool sameRights(const GameState& a, const GameState& b) {
    if (a.castleWhiteQueenSide != b.castleWhiteQueenSide ||
        a.castleBlackQueenSide != b.castleBlackQueenSide ||
        a.castleWhiteKingSide != b.castleWhiteKingSide ||
        a.castleBlackKingSide != b.castleBlackKingSide || a.enPassantValid != b.enPassantValid ||
        a.halfMoveClock != b.halfMoveClock) {
        return false;
    }
    return !a.enPassantValid ||
           (a.enPassantRow == b.enPassantRow && a.enPassantCol == b.enPassantCol);
}

constexpr std::uint64_t splitMix(std::uint64_t& state) {
    std::uint64_t mixed = (state += 0x9E3779B97F4A7C15ULL);
    mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9ULL;
    mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBULL;
    return mixed ^ (mixed >> 31);
}

// A random word per square and piece code; a board's fingerprint is the exclusive or of its
// squares' words, computed afresh for every lookup.
constexpr std::array<std::array<std::uint64_t, 16>, BOARD_SQUARES> squareWords() {
    std::array<std::array<std::uint64_t, 16>, BOARD_SQUARES> words{};
    std::uint64_t state = 0x4B657374726F77ULL;
    for (auto& square : words) {
        for (auto& word : square) {
            word = splitMix(state);
        }
    }
    return words;
}

constexpr std::array<std::array<std::uint64_t, 16>, BOARD_SQUARES> SQUARE_WORDS = squareWords();

std::uint64_t rightsWord(const GameState& position) {
    std::uint64_t rights = static_cast<std::uint64_t>(position.sideToMove & 1) |
                           (std::uint64_t{position.castleWhiteQueenSide} << 1) |
                           (std::uint64_t{position.castleBlackQueenSide} << 2) |
                           (std::uint64_t{position.castleWhiteKingSide} << 3) |
                           (std::uint64_t{position.castleBlackKingSide} << 4) |
                           (static_cast<std::uint64_t>(
                                static_cast<std::uint32_t>(position.halfMoveClock))
                            << 32);
    if (position.enPassantValid) {
        rights |= std::uint64_t{1} << 5;
        rights |= static_cast<std::uint64_t>(position.enPassantRow & 7) << 6;
        rights |= static_cast<std::uint64_t>(position.enPassantCol & 7) << 9;
    }
    std::uint64_t state = rights;
    return splitMix(state);
}

constexpr unsigned INITIAL_BUCKET_BITS = 4;

}  // namespace

bool samePosition(const GameState& a, const GameState& b) {
    if (a.sideToMove != b.sideToMove) {
        return false;
    }
    for (int square = 0; square < BOARD_SQUARES; ++square) {
        if (a.board[square] != b.board[square]) {
            return false;
        }
    }
    return sameRights(a, b);
}

PositionMap::PositionMap()
    : buckets_(std::size_t{1} << INITIAL_BUCKET_BITS), bucketBits_(INITIAL_BUCKET_BITS) {}

std::size_t PositionMap::bucketOf(std::uint32_t hash) const {
    // Spread the hash over the buckets by multiplication; its low bits alone describe only
    // the first blocks of the board.
    return static_cast<std::uint32_t>(hash * 2654435769u) >> (32 - bucketBits_);
}

PositionKey positionKey(const GameState& position) {
    std::uint64_t print = rightsWord(position);
    for (int square = 0; square < BOARD_SQUARES; ++square) {
        print ^= SQUARE_WORDS[square][position.board[square] & 15];
    }
    return PositionKey{positionHash(position), print};
}

namespace {

template <typename Entries>
auto firstWith(Entries& entries, std::uint64_t fingerprint) {
    return std::lower_bound(entries.begin(), entries.end(), fingerprint,
                            [](const auto& entry, std::uint64_t print) {
                                return entry.fingerprint < print;
                            });
}

}  // namespace

SearchNode* PositionMap::find(const GameState& position, const PositionKey& key) const {
    const Bucket& bucket = buckets_[bucketOf(key.hash)];
    for (auto entry = firstWith(bucket, key.fingerprint);
         entry != bucket.end() && entry->fingerprint == key.fingerprint; ++entry) {
        if (samePosition(entry->node->state, position)) {
            return entry->node;
        }
    }
    return nullptr;
}

void PositionMap::insert(SearchNode* node, const PositionKey& key) {
    if (size_ + 1 > buckets_.size()) {
        grow();
    }
    Bucket& bucket = buckets_[bucketOf(key.hash)];
    bucket.insert(firstWith(bucket, key.fingerprint), Entry{key.fingerprint, key.hash, node});
    ++size_;
}

void PositionMap::erase(const SearchNode* node) {
    const PositionKey key = positionKey(node->state);
    Bucket& bucket = buckets_[bucketOf(key.hash)];
    for (auto entry = firstWith(bucket, key.fingerprint); entry != bucket.end(); ++entry) {
        if (entry->node == node) {
            bucket.erase(entry);
            --size_;
            return;
        }
    }
    assert(false && "erasing a node that is not in the map");
}

void PositionMap::grow() {
    std::vector<Bucket> old = std::move(buckets_);
    ++bucketBits_;
    buckets_ = std::vector<Bucket>(std::size_t{1} << bucketBits_);
    // Entries arrive in each new bucket in fingerprint order only bucket by bucket, so each
    // is put in its place.
    for (Bucket& bucket : old) {
        for (const Entry& entry : bucket) {
            Bucket& target = buckets_[bucketOf(entry.hash)];
            target.insert(firstWith(target, entry.fingerprint), entry);
        }
    }
}

std::size_t PositionMap::bytesUsed() const {
    std::size_t bytes = buckets_.capacity() * sizeof(Bucket);
    for (const Bucket& bucket : buckets_) {
        bytes += bucket.capacity() * sizeof(Entry);
    }
    return bytes;
}

std::vector<std::size_t> PositionMap::chainLengths() const {
    std::vector<std::size_t> lengths;
    for (const Bucket& bucket : buckets_) {
        if (!bucket.empty()) {
            lengths.push_back(bucket.size());
        }
    }
    return lengths;
}

PositionTable::PositionTable(const GameState& root) {
    SearchNode& node = nodeFor(root);
    ++node.refCount;
    current_ = &node;
}

PositionTable::~PositionTable() {
    positions_.forEachNode([](SearchNode* node) { delete node; });
}

SearchNode& PositionTable::nodeFor(const GameState& position) {
    const PositionKey key = positionKey(position);
    if (SearchNode* found = positions_.find(position, key)) {
        return *found;
    }
    auto node = std::make_unique<SearchNode>();
    node->state = position;
    node->score = evaluate(position);
    positions_.insert(node.get(), key);
    ++nodesCreated_;
    return *node.release();
}

SearchNode* PositionTable::findNode(const GameState& position) const {
    return positions_.find(position, positionKey(position));
}

SearchNode& PositionTable::applyMove(const Move& move) {
    SearchNode& next = nodeFor(makeMove(current_->state, move));
    // Count the successor before releasing the old node: it may be one of its children.
    ++next.refCount;
    if (--current_->refCount == 0) {
        releaseNode(current_);
    }
    current_ = &next;
    return next;
}

void PositionTable::releaseNode(SearchNode* node) {
    positions_.erase(node);
    for (const ChildEntry& child : node->children) {
        if (--child.node->refCount == 0) {
            releaseNode(child.node);
        }
    }
    delete node;
}

void PositionTable::expand(const GameState& position) {
    if (SearchNode* node = findNode(position)) {
        expand(*node);
    }
}

void PositionTable::expand(SearchNode& node) {
    if (!node.children.empty()) {
        return;
    }
    const MoveList moves = legalMoves(node.state);
    if (moves.empty()) {
        return;
    }
    ++nodesExpanded_;
    node.children.reserve(moves.size());
    for (const Move& move : moves) {
        SearchNode& child = nodeFor(makeMove(node.state, move));
        node.children.push_back(ChildEntry{move, &child});
        ++child.refCount;
    }
}

std::size_t PositionTable::bytesUsed() const {
    std::size_t bytes = positions_.bytesUsed();
    positions_.forEachNode([&bytes](const SearchNode* node) {
        bytes += sizeof(SearchNode) + node->children.capacity() * sizeof(ChildEntry);
    });
    return bytes;
}

}  // namespace kestrow
