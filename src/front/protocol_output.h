// Writing to the interface.
#pragma once

#include <array>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>

namespace kestrow {

// The interface has stopped reading: a write to it failed. Nobody is left to play for.
class OutputClosed : public std::exception {};

// Every message goes out in one write, so an interface reading the pipe never sees half.
// Throws OutputClosed when the write fails.
inline void writeMessage(std::ostream& out, std::string_view text) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) {
        throw OutputClosed();
    }
}

// Messages of up to this many bytes are joined without taking memory (see below).
constexpr std::size_t JOINED_MESSAGE_BYTES = 2048;

// The parts joined into one message. A message that holds one input line (at most 1023
// bytes) and a few words is put together without taking memory, so that the engine can
// answer when it has none left.
inline void writeMessage(std::ostream& out, std::initializer_list<std::string_view> parts) {
    std::array<char, JOINED_MESSAGE_BYTES> joined;
    std::size_t length = 0;
    for (const std::string_view part : parts) {
        length += part.size();
    }
    if (length > joined.size()) {
        std::string text;
        text.reserve(length);
        for (const std::string_view part : parts) {
            text.append(part);
        }
        writeMessage(out, text);
        return;
    }
    length = 0;
    for (const std::string_view part : parts) {
        if (!part.empty()) {
            std::memcpy(joined.data() + length, part.data(), part.size());
            length += part.size();
        }
    }
    writeMessage(out, std::string_view(joined.data(), length));
}

}  // namespace kestrow
