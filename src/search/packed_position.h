// A position in the form the search table stores it.
#pragma once

#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "model/castling.h"
#include "model/game_state.h"
#include "model/move.h"

namespace kestrow {

// A position in 36 bytes: the board at four bits a square (every PieceCode, Empty included,
// is below 16), square s in bits 4 (s % 8) of word s / 8 (a row a word), and the rest of the
// Position in one word; all of them four-byte words, so that a node lays them out without a
// gap. The stored form of a node's position; `unpacked` gives the Position back, the
// same in every field.
struct PackedPosition {
    std::array<std::uint32_t, 8> board;
    // Bit 0 the side to move; bits 1 to 4 the castling flags, Black's and White's king side,
    // then Black's and White's queen side; bit 5
    // enPassantValid; bits 6 to 8 enPassantRow and 9 to 11 enPassantCol (kept when the
    // chance is gone, as makeMove keeps them); bits 12 to 31 the halfmove clock.
    std::uint32_t rest;

    static constexpr std::uint32_t SIDE_TO_MOVE = 1u;
    static constexpr int CASTLING_SHIFT = 1;
    static constexpr std::uint32_t CASTLING = 15u << CASTLING_SHIFT;
    static constexpr std::uint32_t EN_PASSANT_VALID = 1u << 5;
    static constexpr std::uint32_t EN_PASSANT_SQUARE = 63u << 6;
    static constexpr int CLOCK_SHIFT = 12;
    static constexpr std::uint32_t CLOCK_LIMIT = 1u << (32 - CLOCK_SHIFT);

    static PackedPosition of(const Position& position);
    // The `rest` word of the position.
    static std::uint32_t restOf(const Position& position);
    // The `rest` word of the position after `move`, from the parent's: the rights, the
    // en-passant chance and the clock as writePositionAfter sets them. `moving` and
    // `captured` are the parent's pieces on the move's two squares.
    static std::uint32_t restAfter(std::uint32_t parentRest, const Move& move, PieceCode moving,
                                   PieceCode captured);
    Position unpacked() const;

    // The piece on a square.
    PieceCode at(int square) const {
        return static_cast<PieceCode>((board[square / 8] >> (4 * (square % 8))) & 15u);
    }
    // Puts `after` on a square that holds `before`.
    void replace(int square, PieceCode before, PieceCode after) {
        const auto index = static_cast<unsigned>(square);
        board[index / 8] ^= (static_cast<std::uint32_t>(before ^ after) & 15u) << (4 * (index % 8));
    }
    // Everything but the board, as rest: bit for bit what samePosition compares, the
    // en-passant square only while the chance is there.
    std::uint32_t identity() const {
        return (rest & EN_PASSANT_VALID) != 0 ? rest : rest & ~EN_PASSANT_SQUARE;
    }
    // samePosition of the two Positions.
    friend bool samePacked(const PackedPosition& a, const PackedPosition& b) {
        return std::memcmp(a.board.data(), b.board.data(), sizeof a.board) == 0 &&
               a.identity() == b.identity();
    }
};

inline PackedPosition PackedPosition::of(const Position& position) {
    PackedPosition packed;
    for (int row = 0; row < 8; ++row) {
        // Eight squares of one byte each, below 16, folded into eight nibbles.
        std::uint64_t bytes;
        std::memcpy(&bytes, position.board.data() + 8 * row, sizeof bytes);
        if constexpr (std::endian::native == std::endian::big) {
            bytes = __builtin_bswap64(bytes);
        }
        assert((bytes & 0xF0F0F0F0F0F0F0F0ULL) == 0);
        bytes = (bytes | bytes >> 4) & 0x00FF00FF00FF00FFULL;
        bytes = (bytes | bytes >> 8) & 0x0000FFFF0000FFFFULL;
        bytes = (bytes | bytes >> 16) & 0x00000000FFFFFFFFULL;
        packed.board[row] = static_cast<std::uint32_t>(bytes);
    }
    packed.rest = restOf(position);
    return packed;
}

inline std::uint32_t PackedPosition::restOf(const Position& position) {
    assert(position.enPassantRow >= 0 && position.enPassantRow < 8);
    assert(position.enPassantCol >= 0 && position.enPassantCol < 8);
    assert(position.halfMoveClock >= 0 &&
           static_cast<std::uint32_t>(position.halfMoveClock) < CLOCK_LIMIT);
    // The four castling bytes, 0 or 1 each, folded into four bits by one multiplication.
    const std::uint32_t castling = ((castlingWord(position) * 0x08040201u) >> 24) & 15u;
    return static_cast<std::uint32_t>(position.sideToMove & 1) | castling << 1 |
           static_cast<std::uint32_t>(position.enPassantValid) << 5 |
           static_cast<std::uint32_t>(position.enPassantRow & 7) << 6 |
           static_cast<std::uint32_t>(position.enPassantCol & 7) << 9 |
           static_cast<std::uint32_t>(position.halfMoveClock) << CLOCK_SHIFT;
}

namespace packed_rest {

// The castling bit of `rest` that holds a flag.
constexpr std::uint32_t castlingBit(bool Position::*right) {
    int bit = 3;  // White's queen side
    if (right == &Position::castleBlackKingSide) {
        bit = 0;
    } else if (right == &Position::castleWhiteKingSide) {
        bit = 1;
    } else if (right == &Position::castleBlackQueenSide) {
        bit = 2;
    }
    return 1u << (PackedPosition::CASTLING_SHIFT + bit);
}

// The castling bits a move clears by leaving or reaching a square (a rook's corner), and
// by moving a piece (a king).
struct ClearedRights {
    std::array<std::uint32_t, BOARD_SQUARES> bySquare{};
    std::array<std::uint32_t, 16> byPiece{};
};

constexpr ClearedRights clearedRights() {
    ClearedRights cleared;
    for (const CastlingRule& rule : CASTLING_RULES) {
        cleared.bySquare[squareIndex(rule.row, rule.rookFromColumn)] |= castlingBit(rule.right);
        cleared.byPiece[pieceOf(rule.side, BlackKing)] |= castlingBit(rule.right);
    }
    return cleared;
}

inline constexpr ClearedRights CLEARED_RIGHTS = clearedRights();

}  // namespace packed_rest

inline std::uint32_t PackedPosition::restAfter(std::uint32_t parentRest, const Move& move,
                                               PieceCode moving, PieceCode captured) {
    const packed_rest::ClearedRights& cleared = packed_rest::CLEARED_RIGHTS;
    std::uint32_t rest = parentRest ^ SIDE_TO_MOVE;
    rest &= ~(cleared.bySquare[fromSquare(move)] | cleared.bySquare[toSquare(move)] |
              cleared.byPiece[moving & 15]);
    // The square of the pawn that has just made its double push; after any other move the
    // last one's square stays as it was, with the chance gone.
    if (move.type == PawnDoublePush) {
        rest = (rest & ~EN_PASSANT_SQUARE) | EN_PASSANT_VALID |
               static_cast<std::uint32_t>(move.toRow & 7) << 6 |
               static_cast<std::uint32_t>(move.toCol & 7) << 9;
    } else {
        rest &= ~EN_PASSANT_VALID;
    }
    const bool pawnMoved = moving == WhitePawn || moving == BlackPawn;
    const bool capture = pieceSide(captured) != NoSide;
    if (pawnMoved || capture) {
        return rest & ((1u << CLOCK_SHIFT) - 1);
    }
    assert((rest >> CLOCK_SHIFT) + 1 < CLOCK_LIMIT);
    return rest + (1u << CLOCK_SHIFT);
}

inline Position PackedPosition::unpacked() const {
    Position position;
    for (int row = 0; row < 8; ++row) {
        // Eight nibbles spread out to a byte each.
        std::uint64_t bytes = board[row];
        bytes = (bytes | bytes << 16) & 0x0000FFFF0000FFFFULL;
        bytes = (bytes | bytes << 8) & 0x00FF00FF00FF00FFULL;
        bytes = (bytes | bytes << 4) & 0x0F0F0F0F0F0F0F0FULL;
        if constexpr (std::endian::native == std::endian::big) {
            bytes = __builtin_bswap64(bytes);
        }
        std::memcpy(position.board.data() + 8 * row, &bytes, sizeof bytes);
    }
    position.sideToMove = static_cast<Side>(rest & 1u);
    position.castleBlackKingSide = ((rest >> 1) & 1u) != 0;
    position.castleWhiteKingSide = ((rest >> 2) & 1u) != 0;
    position.castleBlackQueenSide = ((rest >> 3) & 1u) != 0;
    position.castleWhiteQueenSide = ((rest >> 4) & 1u) != 0;
    position.enPassantValid = (rest & EN_PASSANT_VALID) != 0;
    position.enPassantRow = static_cast<std::int16_t>((rest >> 6) & 7u);
    position.enPassantCol = static_cast<std::int16_t>((rest >> 9) & 7u);
    position.halfMoveClock = static_cast<std::int32_t>(rest >> CLOCK_SHIFT);
    return position;
}

}  // namespace kestrow
