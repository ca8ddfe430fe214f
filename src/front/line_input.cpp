#include "front/line_input.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "front/game.h"

#if defined(__linux__)
#include <fcntl.h>
#include <sys/stat.h>
#endif
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace kestrow {

namespace {

// read(2), tried again when a signal interrupts it.
long readRetrying(int descriptor, char* into, std::size_t count) {
    for (;;) {
#if defined(_WIN32)
        const long got = ::_read(descriptor, into, static_cast<unsigned>(count));
#else
        const long got = ::read(descriptor, into, count);
#endif
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

}  // namespace

LineInput::LineInput(int descriptor) : descriptor_(descriptor) {
#if defined(__linux__)
    struct stat status {};
    if (::fstat(descriptor, &status) == 0 && S_ISFIFO(status.st_mode) &&
        ::pipe2(copy_, O_CLOEXEC) != 0) {
        copy_[0] = copy_[1] = -1;
    }
#endif
}

LineInput::~LineInput() {
    closeCopy();
}

void LineInput::closeCopy() {
#if defined(__linux__)
    if (copy_[0] >= 0) {
        ::close(copy_[0]);
        ::close(copy_[1]);
        copy_[0] = copy_[1] = -1;
    }
#endif
}

LineInput::int_type LineInput::underflow() {
    if (gptr() < egptr()) {
        return traits_type::to_int_type(*gptr());
    }
    const long got = readSome();
    if (got <= 0) {
        return traits_type::eof();
    }
    setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
    return traits_type::to_int_type(buffer_[0]);
}

long LineInput::readSome() {
#if defined(__linux__)
    if (copy_[0] >= 0) {
        const long got = readCopiedLine();
        if (got >= 0) {
            return got;
        }
        // The pipes would not tee: a byte at a time from here on.
        closeCopy();
    }
#endif
    return readRetrying(descriptor_, buffer_.data(), 1);
}

// The bytes waiting in the input, copied and read from the copy, show where the line ends;
// then exactly those bytes are read from the input, to the newline or all of them when the
// line goes on beyond them. -1 when tee fails.
long LineInput::readCopiedLine() {
#if defined(__linux__)
    long copied = 0;
    do {
        // Waits for input, as a read does; 0 at its end.
        copied = ::tee(descriptor_, copy_[1], buffer_.size(), 0);
    } while (copied < 0 && errno == EINTR);
    if (copied <= 0) {
        return copied;
    }
    long drained = 0;
    while (drained < copied) {
        const long got = readRetrying(copy_[0], buffer_.data() + drained,
                                      static_cast<std::size_t>(copied - drained));
        if (got <= 0) {
            return -1;
        }
        drained += got;
    }
    const void* newline = std::memchr(buffer_.data(), '\n', static_cast<std::size_t>(copied));
    const long length =
        newline != nullptr ? static_cast<const char*>(newline) - buffer_.data() + 1 : copied;
    // The input holds at least these bytes, and nothing else reads it: one read takes them.
    long taken = 0;
    while (taken < length) {
        const long got = readRetrying(descriptor_, buffer_.data() + taken,
                                      static_cast<std::size_t>(length - taken));
        if (got <= 0) {
            return taken > 0 ? taken : got;
        }
        taken += got;
    }
    return taken;
#else
    return -1;
#endif
}

LineReader::Read LineReader::read(std::size_t limit, Game* game) {
    line_.clear();
    return readOn(limit, game);
}

LineReader::Read LineReader::readRest(Game* game) {
    const std::size_t before = line_.size();
    const Read read = readOn(WHOLE_LINE, game);
    return read == Read::End && before > 0 ? Read::Line : read;
}

LineReader::Read LineReader::readOn(std::size_t limit, Game* game) {
    const std::size_t start = line_.size();
    bool any = false;
    bool dropped = false;
    char byte = 0;
    while (in_.get(byte)) {
        any = true;
        if (byte == '\n') {
            ending_ = Ending::Newline;
            return dropped ? Read::TooLong : Read::Line;
        }
        if (!dropped && !append(byte, game)) {
            dropped = true;
            line_.clear();
        }
        if (!dropped && line_.size() - start == limit) {
            ending_ = Ending::Limit;
            return Read::Line;
        }
    }
    ending_ = Ending::Input;
    if (!any) {
        return Read::End;
    }
    return dropped ? Read::TooLong : Read::Line;
}

// Adds a byte, growing the line when it has to, with the table's room when there is no other
// (the table holds only what searches grew, and the next search builds it again); false when
// there is no memory for it.
bool LineReader::append(char byte, Game* game) {
    try {
        if (game == nullptr) {
            line_ += byte;
        } else {
            withTries([&] { line_ += byte; }, [game] { game->dropTable(); });
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace kestrow
