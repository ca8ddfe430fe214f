/*
 * Decides whether the first input line is "uci" by feeding its bytes through a small state
 * machine, and lets a later reader see those bytes again. readFirstLine consumes and keeps them;
 * ReplayedInput hands such bytes out first, then draws on the underlying buffer.
 */
#include "front/protocol_choice.h"

#include "front/command_loop.h"

namespace kestrow {
namespace {

// How far a line read so far can still be "uci" with blanks or tabs around it and a carriage
// return at its end.
enum class UciPrefix { Blanks, U, UC, Uci, CarriageReturn, Other };

constexpr bool isBlank(char byte) {
    return byte == ' ' || byte == '\t';
}

constexpr UciPrefix afterByte(UciPrefix prefix, char byte) {
    switch (prefix) {
        case UciPrefix::Blanks:
            return isBlank(byte) ? UciPrefix::Blanks
                   : byte == 'u' ? UciPrefix::U
                                 : UciPrefix::Other;
        case UciPrefix::U:
            return byte == 'c' ? UciPrefix::UC : UciPrefix::Other;
        case UciPrefix::UC:
            return byte == 'i' ? UciPrefix::Uci : UciPrefix::Other;
        case UciPrefix::Uci:
            return isBlank(byte)  ? UciPrefix::Uci
                   : byte == '\r' ? UciPrefix::CarriageReturn
                                  : UciPrefix::Other;
        // Only the newline may follow a carriage return, so "uci\r " ends in Other, which no byte
        // leaves.
        case UciPrefix::CarriageReturn:
        case UciPrefix::Other:
            break;
    }
    return UciPrefix::Other;
}

}  // namespace

FirstLine readFirstLine(std::istream& in) {
    FirstLine line;
    UciPrefix prefix = UciPrefix::Blanks;
    char byte = 0;
    while (in.get(byte)) {
        line.bytes += byte;
        // The newline is kept but never reaches afterByte, which would turn a matched "uci" into
        // Other.
        if (byte == '\n') {
            break;
        }
        prefix = afterByte(prefix, byte);
        // With 1,023-byte pieces, a line of blanks that turns Other at byte 1,500 is read on to
        // byte 2,046.
        if (prefix == UciPrefix::Other && line.bytes.size() % MAX_LINE_LENGTH == 0) {
            break;
        }
    }
    // A newline as the very last byte leaves this false, since no read has failed yet.
    line.ended = !in;
    line.uci = prefix == UciPrefix::Uci || prefix == UciPrefix::CarriageReturn;
    return line;
}

ReplayedInput::int_type ReplayedInput::underflow() {
    if (!replayDone_ && !replayed_.empty()) {
        replayDone_ = true;
        setg(replayed_.data(), replayed_.data(), replayed_.data() + replayed_.size());
        return traits_type::to_int_type(replayed_.front());
    }
    replayDone_ = true;
    if (rest_ == nullptr) {
        return traits_type::eof();
    }
    // Taking one byte at a time leaves the rest unread in the underlying buffer.
    const int_type next = rest_->sbumpc();
    if (traits_type::eq_int_type(next, traits_type::eof())) {
        return next;
    }
    current_ = traits_type::to_char_type(next);
    setg(&current_, &current_, &current_ + 1);
    return next;
}

}  // namespace kestrow
