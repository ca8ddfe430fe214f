// Writing to the interface.
#pragma once

#include <exception>
#include <ostream>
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

}  // namespace kestrow
