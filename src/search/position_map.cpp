#include "search/position_map.h"

#include <bit>
#include <cassert>
#include <cstring>

#include "model/attacks.h"

namespace kestrow {

namespace {

// A prime is 1 or 3 modulo 4, and 3 is -1: modulo 4 a square adds its code or takes it
// away. Per row of the board, a byte a square: 3 where the square's prime takes it away.
constexpr std::array<std::uint64_t, 8> rowSigns() {
    std::array<std::uint64_t, 8> signs{};
    for (int square = 0; square < BOARD_SQUARES; ++square) {
        if (SQUARE_PRIMES[square] % 4 == 3) {
            signs[square / 8] |= std::uint64_t{3} << (8 * (square % 8));
        }
    }
    return signs;
}

constexpr std::array<std::uint64_t, 8> ROW_SIGNS = rowSigns();
constexpr std::uint64_t LOW_TWO_BITS = 0x0303030303030303ULL;
constexpr std::uint64_t LOW_BIT = 0x0101010101010101ULL;

// One row of the board as eight bytes, square a first.
std::uint64_t rowWord(const Position& position, int row) {
    std::uint64_t word;
    std::memcpy(&word, position.board.data() + 8 * row, sizeof word);
    if constexpr (std::endian::native == std::endian::big) {
        word = __builtin_bswap64(word);
    }
    return word;
}

}  // namespace

std::uint32_t positionHash(const Position& position) {
    // Only the sum modulo 4 matters, so each square enters as its code modulo 4, negated
    // modulo 4 where its prime is 3 modulo 4: (v ^ 3) + 1. Every byte stays below 16 through
    // the sums, so the eight squares of a row are worked on side by side in one word.
    std::uint32_t hash = 0;
    for (int blockRow = 0; blockRow < 4; ++blockRow) {
        std::uint64_t pair = 0;
        for (int row = 2 * blockRow; row < 2 * blockRow + 2; ++row) {
            const std::uint64_t signs = ROW_SIGNS[row];
            const std::uint64_t codes = rowWord(position, row) & LOW_TWO_BITS;
            pair += ((codes ^ signs) + (signs & LOW_BIT)) & LOW_TWO_BITS;
        }
        // Byte 2j now holds the block's two columns 2j and 2j + 1 added up.
        const std::uint64_t blocks = pair + (pair >> 8);
        for (int blockColumn = 0; blockColumn < 4; ++blockColumn) {
            const auto value = static_cast<std::uint32_t>(blocks >> (16 * blockColumn)) & 3u;
            const unsigned shift = (8 * blockRow + 2 * blockColumn + 2) % 32;
            hash |= value << shift;
        }
    }
    return hash;
}

namespace {

bool sameRights(const Position& a, const Position& b) {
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

constexpr std::uint64_t mixed(std::uint64_t value) {
    value += 0x9E3779B97F4A7C15ULL;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ULL;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBULL;
    return value ^ (value >> 31);
}

// SplitMix64's output, of which the key takes the low half.
constexpr std::uint32_t splitMix(std::uint64_t value) {
    return static_cast<std::uint32_t>(mixed(value));
}

// The rest of a position's identity enters the key as a word for each of its
// parts: the side to move, the castling rights, the en-passant square and the clock.
template <std::size_t N>
constexpr std::array<std::uint32_t, N> partWords(std::uint64_t salt) {
    std::array<std::uint32_t, N> words{};
    for (std::size_t index = 0; index < N; ++index) {
        words[index] = splitMix(salt + index);
    }
    return words;
}

constexpr std::array<std::uint32_t, 2> SIDE_WORDS = partWords<2>(0x5157'0000'0000'0000ULL);
constexpr std::array<std::uint32_t, 16> CASTLING_WORDS = partWords<16>(0x5158'0000'0000'0000ULL);
// The en-passant pawn's square, or none (the last entry).
constexpr std::array<std::uint32_t, BOARD_SQUARES + 1> EN_PASSANT_WORDS =
    partWords<BOARD_SQUARES + 1>(0x5159'0000'0000'0000ULL);
constexpr std::uint64_t CLOCK_SALT = 0x515A'0000'0000'0000ULL;

std::uint32_t clockWord(std::int32_t clock) {
    return splitMix(CLOCK_SALT + static_cast<std::uint32_t>(clock));
}

// The four castling flags, one byte each and side by side, as four bits.
unsigned castlingIndex(const Position& position) {
    return ((castlingWord(position) * 0x08040201u) >> 24) & 15u;
}

std::size_t enPassantIndex(const Position& position) {
    return position.enPassantValid ? static_cast<std::size_t>((position.enPassantRow & 7) * 8 +
                                                              (position.enPassantCol & 7))
                                   : BOARD_SQUARES;
}

// Everything but the board and the clock.
std::uint32_t rightsWord(const Position& position) {
    return SIDE_WORDS[position.sideToMove & 1] ^ CASTLING_WORDS[castlingIndex(position)] ^
           EN_PASSANT_WORDS[enPassantIndex(position)];
}

// 512 buckets: 8 KiB of bucket headers, a small part of even a small table, and few enough
// that the buckets of a small table are mostly filled; a middlegame search of 75,000
// positions puts about 150 in each.
constexpr unsigned BUCKET_BITS = 9;

}  // namespace

bool samePosition(const Position& a, const Position& b) {
    if (a.sideToMove != b.sideToMove) {
        return false;
    }
    // The boards as 64 bytes, compared a block at a time.
    if (std::memcmp(a.board.data(), b.board.data(), sizeof a.board) != 0) {
        return false;
    }
    return sameRights(a, b);
}

PositionMap::PositionMap(const NodePool& pool)
    : pool_(&pool), buckets_(std::size_t{1} << BUCKET_BITS) {}

std::size_t PositionMap::bucketOf(std::uint32_t key) {
    // The high bits choose the bucket and the low bits the slot in it, which no bucket has
    // 2^21 of: the two never depend on each other.
    return key >> (32 - BUCKET_BITS);
}

namespace {

// A word for each piece on each square, none for an empty one: the key of a board
// is the exclusive or of the words of its pieces, so a move changes it by the words of the
// squares it changes.
constexpr std::array<std::array<std::uint32_t, Empty + 1>, BOARD_SQUARES> squareWords() {
    std::array<std::array<std::uint32_t, Empty + 1>, BOARD_SQUARES> words{};
    for (int square = 0; square < BOARD_SQUARES; ++square) {
        for (PieceCode piece = BlackPawn; piece < Empty; ++piece) {
            words[square][piece] = splitMix(static_cast<std::uint64_t>(square) * (Empty + 1) +
                                            static_cast<std::uint64_t>(piece) + 1);
        }
    }
    return words;
}

constexpr std::array<std::array<std::uint32_t, Empty + 1>, BOARD_SQUARES> SQUARE_WORDS =
    squareWords();

std::uint32_t boardKeyOf(const Position& position) {
    std::uint32_t key = 0;
    for (SquareSet pieces = ~squaresOf(position.board, Empty); pieces != 0; pieces &= pieces - 1) {
        const int square = std::countr_zero(pieces);
        key ^= SQUARE_WORDS[square][position.board[square]];
    }
    return key;
}

}  // namespace

PositionKey positionKey(const Position& position) {
    return PositionKey{boardKeyOf(position) ^ rightsWord(position) ^
                       clockWord(position.halfMoveClock)};
}

SuccessorKeys::SuccessorKeys(const Position& parent, const PositionKey& parentKey)
    : parent_(parent),
      boardKey_(parentKey.value ^ rightsWord(parent) ^ clockWord(parent.halfMoveClock)),
      resetClock_(clockWord(0)),
      nextClock_(clockWord(parent.halfMoveClock + 1)),
      parentCastling_(castlingIndex(parent) << PackedPosition::CASTLING_SHIFT),
      quietRights_(SIDE_WORDS[opponentOf(parent.sideToMove) & 1] ^
                   CASTLING_WORDS[castlingIndex(parent)] ^ EN_PASSANT_WORDS[BOARD_SQUARES]) {}

namespace {

// rightsWord of the position whose rest word that is.
std::uint32_t rightsWordOfRest(std::uint32_t rest) {
    const std::size_t enPassant =
        (rest & PackedPosition::EN_PASSANT_VALID) != 0
            ? static_cast<std::size_t>(((rest >> 6) & 7u) * 8 + ((rest >> 9) & 7u))
            : BOARD_SQUARES;
    return SIDE_WORDS[rest & PackedPosition::SIDE_TO_MOVE] ^
           CASTLING_WORDS[(rest & PackedPosition::CASTLING) >> PackedPosition::CASTLING_SHIFT] ^
           EN_PASSANT_WORDS[enPassant];
}

}  // namespace

PositionKey SuccessorKeys::keyOf(std::uint32_t childRest, const MoveEffect& effect) const {
    std::uint32_t key = boardKey_;
    for (int index = 0; index < effect.count; ++index) {
        const BoardChange& change = effect.changes[index];
        key ^= SQUARE_WORDS[change.square][parent_.board[change.square]] ^
               SQUARE_WORDS[change.square][change.piece];
    }
    // A move sets the clock to 0 or counts it on by one.
    const bool quiet = (childRest & PackedPosition::CASTLING) == parentCastling_ &&
                       (childRest & PackedPosition::EN_PASSANT_VALID) == 0;
    key ^= (quiet ? quietRights_ : rightsWordOfRest(childRest)) ^
           ((childRest >> PackedPosition::CLOCK_SHIFT) == 0 ? resetClock_ : nextClock_);
    return PositionKey{key};
}

namespace {

// Buckets grow when three quarters of their slots are taken.
constexpr std::uint32_t SMALLEST_BUCKET = 4;

std::uint32_t homeSlot(std::uint32_t key, std::uint32_t capacity) {
    return key & (capacity - 1);
}

}  // namespace

PositionMap::Probe PositionMap::probe(const PackedPosition& packed, const PositionKey& key) const {
    const Bucket& bucket = buckets_[bucketOf(key.value)];
    if (bucket.capacity == 0) {
        return {nullptr, 0};
    }
    const std::uint32_t mask = bucket.capacity - 1;
    for (std::uint32_t slot = homeSlot(key.value, bucket.capacity);; slot = (slot + 1) & mask) {
        const Entry& entry = bucket.slots[slot];
        if (entry.node == FREE) {
            return {nullptr, slot};
        }
        if (entry.key == key.value) {
            SearchNode* node = nodeOf(entry);
            if (samePacked(node->packed, packed)) {
                return {node, slot};
            }
        }
    }
}

void PositionMap::prefetchBucket(const PositionKey& key) const {
    // The bucket headers are few and stay in the cache; the slots a lookup reads first are
    // where it waits.
    const Bucket& bucket = buckets_[bucketOf(key.value)];
    if (bucket.capacity != 0) {
        __builtin_prefetch(&bucket.slots[homeSlot(key.value, bucket.capacity)]);
    }
}

void PositionMap::prefetchBucketOf(const SearchNode* node) const {
    __builtin_prefetch(&buckets_[bucketOf(node->key)]);
}

void PositionMap::prefetchEntryOf(const SearchNode* node) const {
    const Bucket& bucket = buckets_[bucketOf(node->key)];
    if (bucket.capacity != 0) {
        __builtin_prefetch(&bucket.slots[homeSlot(node->key, bucket.capacity)]);
    }
}

void PositionMap::place(Bucket& bucket, const Entry& entry) {
    const std::uint32_t mask = bucket.capacity - 1;
    std::uint32_t slot = homeSlot(entry.key, bucket.capacity);
    while (bucket.slots[slot].node != FREE) {
        slot = (slot + 1) & mask;
    }
    bucket.slots[slot] = entry;
    ++bucket.count;
}

void PositionMap::resizeBucket(Bucket& bucket, std::uint32_t capacity) {
    Bucket grown;
    grown.capacity = capacity;
    grown.slots = capacity == 0 ? nullptr : std::make_unique<Entry[]>(capacity);
    for (std::uint32_t slot = 0; slot < bucket.capacity; ++slot) {
        if (bucket.slots[slot].node != FREE) {
            place(grown, bucket.slots[slot]);
        }
    }
    bucket = std::move(grown);
}

void PositionMap::insert(SearchNode* node, const PositionKey& key) {
    Bucket& bucket = buckets_[bucketOf(key.value)];
    if (4 * (bucket.count + 1) > 3 * bucket.capacity) {
        resizeBucket(bucket, bucket.capacity == 0 ? SMALLEST_BUCKET : 2 * bucket.capacity);
    }
    node->key = key.value;
    place(bucket, Entry{node->key, entryName(node)});
    ++size_;
}

void PositionMap::insert(SearchNode* node, const PositionKey& key, const Probe& miss) {
    Bucket& bucket = buckets_[bucketOf(key.value)];
    if (4 * (bucket.count + 1) > 3 * bucket.capacity) {
        insert(node, key);
        return;
    }
    assert(miss.node == nullptr && bucket.slots[miss.freeSlot].node == FREE);
    node->key = key.value;
    bucket.slots[miss.freeSlot] = Entry{node->key, entryName(node)};
    ++bucket.count;
    ++size_;
}

void PositionMap::erase(const SearchNode* node) {
    Bucket& bucket = buckets_[bucketOf(node->key)];
    assert(bucket.capacity > 0);
    const std::uint32_t mask = bucket.capacity - 1;
    std::uint32_t hole = homeSlot(node->key, bucket.capacity);
    const std::uint32_t name = entryName(node);
    while (bucket.slots[hole].node != name) {
        assert(bucket.slots[hole].node != FREE && "erasing a node that is not in the map");
        hole = (hole + 1) & mask;
    }
    // Close the gap: move back every later entry of the run whose home slot does not lie
    // between the hole and itself, so that no lookup stops short of it.
    for (std::uint32_t next = (hole + 1) & mask; bucket.slots[next].node != FREE;
         next = (next + 1) & mask) {
        const std::uint32_t home = homeSlot(bucket.slots[next].key, bucket.capacity);
        const bool staysPut =
            hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
        if (!staysPut) {
            bucket.slots[hole] = bucket.slots[next];
            hole = next;
        }
    }
    bucket.slots[hole].node = FREE;
    --bucket.count;
    --size_;
    // A bucket keeps its slots when it empties: the move that frees most of the table is
    // followed by a search that fills it about as far again.
}

void PositionMap::reserve(std::size_t nodes) {
    const std::size_t share = (nodes + buckets_.size() - 1) / buckets_.size();
    std::uint32_t capacity = SMALLEST_BUCKET;
    while (4 * share > 3 * std::size_t{capacity}) {
        capacity *= 2;
    }
    for (Bucket& bucket : buckets_) {
        if (bucket.capacity < capacity) {
            resizeBucket(bucket, capacity);
        }
    }
}

void PositionMap::shrinkToFit() {
    for (Bucket& bucket : buckets_) {
        std::uint32_t capacity = bucket.count == 0 ? 0 : SMALLEST_BUCKET;
        while (4 * bucket.count > 3 * capacity) {
            capacity *= 2;
        }
        if (capacity < bucket.capacity) {
            resizeBucket(bucket, capacity);
        }
    }
}

void PositionMap::clear() {
    for (Bucket& bucket : buckets_) {
        bucket = Bucket();
    }
    size_ = 0;
}

std::size_t PositionMap::bytesUsed() const {
    std::size_t bytes = buckets_.capacity() * sizeof(Bucket);
    for (const Bucket& bucket : buckets_) {
        bytes += bucket.capacity * sizeof(Entry);
    }
    return bytes;
}

}  // namespace kestrow
