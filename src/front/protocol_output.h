// Writing to the interface.
#pragma once

#include <ostream>
#include <string_view>

namespace kestrow {

// Every message goes out in one write, so an interface reading the pipe never sees half.
inline void writeMessage(std::ostream& out, std::string_view text) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace kestrow
