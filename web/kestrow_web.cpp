// Kestrow as a WebAssembly module, for a web page's worker and for Node: the host hands the
// engine each line of its input as it comes, and each write of the engine reaches the host at
// once. kestrow_glue.js turns this into the worker's messages and the Node runner's streams.
#include <emscripten.h>

#include <cstddef>
#include <memory>
#include <new>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "front/cecp.h"
#include "front/engine.h"
#include "front/line_input.h"
#include "front/uci.h"
#include "kestrow_version.h"

// The host's side: bytes written by the engine, handed over before the call returns.
EM_JS(void, kestrowHostWrite, (const char* bytes, std::size_t size),
      { Module.kestrowWrite(HEAPU8.subarray(bytes, bytes + size)); });

namespace {

// An unbuffered stream buffer: each write goes to the host as it is made.
class HostOutput : public std::streambuf {
  protected:
    int_type overflow(int_type byte) override {
        if (!traits_type::eq_int_type(byte, traits_type::eof())) {
            const char one = traits_type::to_char_type(byte);
            kestrowHostWrite(&one, 1);
        }
        return traits_type::not_eof(byte);
    }
    std::streamsize xsputn(const char* bytes, std::streamsize size) override {
        kestrowHostWrite(bytes, static_cast<std::size_t>(size));
        return size;
    }
};

HostOutput hostOutput;
std::ostream out(&hostOutput);
std::unique_ptr<kestrow::EngineFeed> feed;
// Where the host puts the next line: room for any command, taken at the start.
std::string room;

void write(std::string_view text) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

extern "C" {

// Starts the engine: the banner and the prompt. 0 once it has stopped (no memory to start).
EMSCRIPTEN_KEEPALIVE int kestrow_start(int thinking, int terminal) {
    kestrow::EngineOptions options;
    options.thinking = thinking != 0;
    options.terminal = terminal != 0;
    try {
        room.reserve(kestrow::LineReader::ROOM);
        feed = std::make_unique<kestrow::EngineFeed>(out, options);
    } catch (const std::bad_alloc&) {
        write(kestrow::OUT_OF_MEMORY_LINE);
        return 0;
    }
    return feed->stopped() ? 0 : 1;
}

// Room for a line of `size` bytes, or null when there is no memory for it.
EMSCRIPTEN_KEEPALIVE char* kestrow_line_room(std::size_t size) {
    try {
        room.resize(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return room.data();
}

// The line put in the room, without its newline (`newline` 0 for the last bytes of an input
// that ends without one). 0 once the engine has stopped.
EMSCRIPTEN_KEEPALIVE int kestrow_line(std::size_t size, int newline) {
    if (!feed) {
        return 0;
    }
    return feed->line(std::string_view(room.data(), size), newline != 0) ? 1 : 0;
}

// A line that found no room: the engine is told of it as of a line that memory could not hold.
EMSCRIPTEN_KEEPALIVE void kestrow_line_lost() {
    write(kestrow::UCI_OUT_OF_MEMORY);
}

// The end of the input, and the exit status.
EMSCRIPTEN_KEEPALIVE int kestrow_end() {
    if (!feed) {
        return 1;
    }
    feed->end();
    return feed->status();
}

// The exit status of an engine that has stopped.
EMSCRIPTEN_KEEPALIVE int kestrow_status() {
    return feed ? feed->status() : 1;
}

// What --version writes.
EMSCRIPTEN_KEEPALIVE void kestrow_version() {
    write("Kestrow ");
    write(kestrow::KESTROW_VERSION);
    write("\n");
}
}
