// Writing to the interface.
#pragma once

#include <array>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>

namespace kestrow {

// A text put together from string literals when the program is built, so that a message and
// the line that carries it are written once.
template <std::size_t Length>
struct JoinedText {
    std::array<char, Length> characters{};
    constexpr std::string_view view() const { return {characters.data(), Length}; }
    constexpr operator std::string_view() const { return view(); }
};

template <std::size_t... Sizes>
constexpr auto joinedText(const char (&... parts)[Sizes]) {
    JoinedText<((Sizes - 1) + ...)> text;
    std::size_t length = 0;
    const auto append = [&](const char* part, std::size_t size) {
        for (std::size_t index = 0; index + 1 < size; ++index) {
            text.characters[length++] = part[index];
        }
    };
    (append(parts, Sizes), ...);
    return text;
}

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

// Messages of up to this many bytes are joined into one write without taking memory.
constexpr std::size_t JOINED_MESSAGE_BYTES = 2048;

// The parts joined into one message, in one write when they fit JOINED_MESSAGE_BYTES (a
// message that holds one CECP input line and a few words does). Takes no memory, so that the
// engine can answer when it has none left.
inline void writeMessage(std::ostream& out, std::initializer_list<std::string_view> parts) {
    std::array<char, JOINED_MESSAGE_BYTES> joined;
    std::size_t length = 0;
    for (const std::string_view part : parts) {
        length += part.size();
    }
    if (length > joined.size()) {
        // Longer than any message but those that repeat a long input line: part by part,
        // which takes no memory either.
        for (const std::string_view part : parts) {
            writeMessage(out, part);
        }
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

// A number as text, in storage of its own.
class NumberText {
  public:
    explicit NumberText(long long value) {
        length_ = static_cast<std::size_t>(
            std::to_chars(digits_.data(), digits_.data() + digits_.size(), value).ptr -
            digits_.data());
    }
    std::string_view view() const { return {digits_.data(), length_}; }
    operator std::string_view() const { return view(); }

  private:
    std::array<char, 24> digits_{};
    std::size_t length_ = 0;
};

// Text put together in storage of its own, up to `Capacity` bytes: a reply made without
// taking memory. What does not fit is cut, and the text says so.
template <std::size_t Capacity>
class TextBuffer {
  public:
    TextBuffer& operator<<(std::string_view part) {
        const std::size_t copied = part.copy(text_.data() + length_, Capacity - length_);
        cut_ = cut_ || copied < part.size();
        length_ += copied;
        return *this;
    }
    TextBuffer& number(long long value) { return *this << NumberText(value).view(); }
    std::string_view view() const { return {text_.data(), length_}; }
    // Whether some of what was put in did not fit.
    bool cut() const { return cut_; }

  private:
    std::array<char, Capacity> text_{};
    std::size_t length_ = 0;
    bool cut_ = false;
};

// A message put together in `room`, a string whose capacity its owner has taken, and
// written in one write; one longer than the room goes out in several. Takes no memory.
class MessageBuffer {
  public:
    MessageBuffer(std::ostream& out, std::string& room) : out_(out), text_(room) {}

    MessageBuffer& operator<<(std::string_view part) {
        if (text_.size() + part.size() > text_.capacity()) {
            flush();
            if (part.size() > text_.capacity()) {
                writeMessage(out_, part);
                return *this;
            }
        }
        text_.append(part);
        return *this;
    }
    void number(long long value) { *this << NumberText(value).view(); }
    // Writes what has been put together, if anything.
    void flush() {
        if (text_.empty()) {
            return;
        }
        // Emptied even when the write fails, so that the next message starts afresh.
        struct Emptied {
            std::string& text;
            ~Emptied() { text.clear(); }
        } emptied{text_};
        writeMessage(out_, text_);
    }

  private:
    std::ostream& out_;
    std::string& text_;
};

}  // namespace kestrow
