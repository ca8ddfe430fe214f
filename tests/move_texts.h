// Move lists as text, so that a failure shows the whole list in a readable form: "e2e4/dp"
// for a double push, "d5e6/ep" for en passant, "e1g1/O-O" and "e1c1/O-O-O" for castling and
// "e7e8=N" for a promotion.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "front/move_text.h"
#include "model/move.h"
#include "movegen/move_list.h"

namespace kestrow::test_support {

using MoveTexts = std::vector<std::string>;

inline std::string describe(const Move& move) {
    constexpr const char* TYPE_SUFFIX[] = {"",   "/O-O-O", "/O-O", "=R", "=N",
                                           "=B", "=Q",     "/dp",  "/ep"};
    const int type = static_cast<int>(move.type);
    const std::string suffix = type >= 0 && type <= 8 ? TYPE_SUFFIX[type] : "/?";
    return formatMove(move).substr(0, 4) + suffix;
}

inline MoveTexts describe(const MoveList& moves) {
    MoveTexts texts;
    for (const Move& move : moves) {
        texts.push_back(describe(move));
    }
    return texts;
}

// A square named as "e4", as a row from rank 8 down and a column from file a.
struct Square {
    int row;
    int column;
};

inline Square at(std::string_view name) {
    return {'8' - name[1], name[0] - 'a'};
}

// The four promotions of one pawn move ("e7e8"), in list order.
inline MoveTexts fourPromotions(const std::string& squares) {
    return {squares + "=R", squares + "=N", squares + "=B", squares + "=Q"};
}

// The groups one after the other.
inline MoveTexts joined(std::initializer_list<MoveTexts> groups) {
    MoveTexts all;
    for (const MoveTexts& group : groups) {
        all.insert(all.end(), group.begin(), group.end());
    }
    return all;
}

}  // namespace kestrow::test_support
