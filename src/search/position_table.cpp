#include "search/position_table.h"

#include <cassert>

#include "model/make_move.h"
#include "movegen/legal_moves.h"

namespace kestrow {

std::uint32_t positionHash(const GameState& position) {
    std::uint32_t hash = 0;
    for (int blockRow = 0; blockRow < 4; ++blockRow) {
        for (int blockColumn = 0; blockColumn < 4; ++blockColumn) {
            std::uint32_t sum = 0;
            for (int row = 2 * blockRow; row < 2 * blockRow + 2; ++row) {
                for (int column = 2 * blockColumn; column < 2 * blockColumn + 2; ++column) {
                    const int square = squareIndex(row, column);
                    sum += static_cast<std::uint32_t>(position.board[square]) *
                           SQUARE_PRIMES[square];
                }
            }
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

// Every field of the identity packed into five words and mixed into one.
std::uint64_t fingerprint(const GameState& position) {
    std::uint64_t words[4] = {0, 0, 0, 0};
    for (int square = 0; square < BOARD_SQUARES; ++square) {
        words[square >> 4] |= static_cast<std::uint64_t>(position.board[square] & 0xF)
                              << ((square & 15) * 4);
    }
    std::uint64_t rights = static_cast<std::uint64_t>(position.sideToMove & 1) |
                           (std::uint64_t{position.castleWhiteQueenSide} << 1) |
                           (std::uint64_t{position.castleBlackQueenSide} << 2) |
                           (std::uint64_t{position.castleWhiteKingSide} << 3) |
                           (std::uint64_t{position.castleBlackKingSide} << 4) |
                           (static_cast<std::uint64_t>(static_cast<std::uint32_t>(
                                position.halfMoveClock))
                            << 32);
    if (position.enPassantValid) {
        rights |= std::uint64_t{1} << 5;
        rights |= static_cast<std::uint64_t>(position.enPassantRow & 7) << 6;
        rights |= static_cast<std::uint64_t>(position.enPassantCol & 7) << 9;
    }
    std::uint64_t mixed = 0;
    for (const std::uint64_t word : {words[0], words[1], words[2], words[3], rights}) {
        mixed = (mixed ^ word) * 0x9E3779B97F4A7C15ULL;
        mixed ^= mixed >> 29;
    }
    return mixed;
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

SearchNode* PositionMap::find(const GameState& position) const {
    const std::uint64_t print = fingerprint(position);
    for (const Entry& entry : buckets_[bucketOf(positionHash(position))]) {
        if (entry.fingerprint == print && samePosition(entry.node->state, position)) {
            return entry.node;
        }
    }
    return nullptr;
}

void PositionMap::insert(SearchNode* node) {
    if (size_ + 1 > buckets_.size()) {
        grow();
    }
    const std::uint32_t hash = positionHash(node->state);
    buckets_[bucketOf(hash)].push_back(Entry{fingerprint(node->state), hash, node});
    ++size_;
}

void PositionMap::erase(const SearchNode* node) {
    Bucket& bucket = buckets_[bucketOf(positionHash(node->state))];
    for (Entry& entry : bucket) {
        if (entry.node == node) {
            entry = bucket.back();
            bucket.pop_back();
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
    for (Bucket& bucket : old) {
        for (const Entry& entry : bucket) {
            buckets_[bucketOf(entry.hash)].push_back(entry);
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
    if (SearchNode* found = positions_.find(position)) {
        return *found;
    }
    auto node = std::make_unique<SearchNode>();
    node->state = position;
    node->score = evaluate(position);
    positions_.insert(node.get());
    ++nodesCreated_;
    return *node.release();
}

SearchNode* PositionTable::findNode(const GameState& position) const {
    return positions_.find(position);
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
