/*
 * Prints a move as one line of text, its type as a number; the rank is 8 minus the row, because
 * row 0 is rank 8.
 */
#include "model/move.h"

#include <iostream>

namespace kestrow {

std::ostream& Move::printMove() const {
    std::cout << "from: " << 8 - fromRow << ' ' << static_cast<int>('a' + fromCol)
              << " to: " << 8 - toRow << ' ' << static_cast<int>('a' + toCol)
              << " type: " << static_cast<int>(type) << '\n';
    return std::cout;
}

std::ostream& operator<<(std::ostream& out, const Move& move) {
    // Row 6, column 4 comes out as e2.
    out << "from: " << static_cast<char>('a' + move.fromCol) << 8 - move.fromRow
        << " to: " << static_cast<char>('a' + move.toCol) << 8 - move.toRow
        << " type: " << static_cast<int>(move.type) << '\n';
    return out;
}

}  // namespace kestrow
