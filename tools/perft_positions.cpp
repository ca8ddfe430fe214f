/*
 * Turns the perft text built into the program into a list of PerftPosition entries and looks them
 * up by name. The text is cut into lines, lines into fields and count fields into numbers, all as
 * views, with names and FENs copied only into the finished entries. Parsing happens once, on the
 * first request, and both public functions then hand out references into that one list.
 */
#include "perft_positions.h"

#include <charconv>
#include <stdexcept>

#include "perft_positions_text.h"

namespace kestrow {
namespace {

// Only the space character counts as a blank. Text of nothing but blanks gives an empty view.
std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The ";"-separated fields of a line, without their surrounding blanks.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = line.find(';', start);
        // For the last field `end` is npos, and substr cuts the oversized length at the end of the
        // line. A trailing ";" therefore yields one more, empty field.
        parts.push_back(trimmed(line.substr(start, end - start)));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// Appends the blank-separated counts of `text`; false if a word is not a number.
bool readCounts(std::string_view text, std::vector<std::uint64_t>& counts) {
    // Empty text is valid and adds nothing, so a position may have no slow counts.
    while (!(text = trimmed(text)).empty()) {
        const std::string_view word = text.substr(0, text.find(' '));
        std::uint64_t count = 0;
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), count);
        if (error != std::errc() || end != word.data() + word.size()) {
            return false;
        }
        counts.push_back(count);
        text.remove_prefix(word.size());
    }
    return true;
}

std::vector<PerftPosition> readPositions(std::string_view text) {
    std::vector<PerftPosition> positions;
    int lineNumber = 0;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        const std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        ++lineNumber;
        if (trimmed(line).empty() || line.front() == '#') {
            continue;
        }
        const std::vector<std::string_view> parts = fields(line);
        PerftPosition position;
        if (parts.size() == 4 && !parts[0].empty() && !parts[1].empty()) {
            position.name = parts[0];
            position.fen = parts[1];
            const bool quickRead = readCounts(parts[2], position.counts);
            // Taken between the two reads, so it covers the quick counts only: "20 400" followed
            // by "8902" gives three counts and a quickDepth of 2.
            position.quickDepth = static_cast<int>(position.counts.size());
            if (quickRead && readCounts(parts[3], position.counts) && position.quickDepth > 0) {
                positions.push_back(std::move(position));
                continue;
            }
        }
        throw std::runtime_error("perft_positions.txt line " + std::to_string(lineNumber) +
                                 ": want NAME ; FEN ; COUNTS ; SLOW COUNTS");
    }
    return positions;
}

}  // namespace

const std::vector<PerftPosition>& perftPositions() {
    // If parsing throws, the list stays uninitialised and the next call parses again.
    static const std::vector<PerftPosition> positions = readPositions(PERFT_POSITIONS_TEXT);
    return positions;
}

const PerftPosition& perftPosition(std::string_view name) {
    for (const PerftPosition& position : perftPositions()) {
        if (position.name == name) {
            return position;
        }
    }
    throw std::out_of_range("no perft position named " + std::string(name));
}

}  // namespace kestrow
