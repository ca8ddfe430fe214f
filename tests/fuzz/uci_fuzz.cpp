// Feeds arbitrary bytes to the engine's UCI reader in-process, after the "uci" line that
// chooses it: positions, options, searches and held results, until "quit" or the end of the
// input. Built on a one-ply search, so that the runs stay short however many "go" lines an
// input holds. Crashes, leaks, undefined behaviour and failed assertions are the findings;
// the answers themselves are checked by the protocol tests.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>

#include "front/engine.h"

namespace {

class Discard : public std::streambuf {
  protected:
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
    int_type overflow(int_type byte) override { return traits_type::not_eof(byte); }
};

// The input as one buffer: the line that chooses UCI, then the fuzzer's bytes.
class Input : public std::streambuf {
  public:
    Input(const std::uint8_t* data, std::size_t size)
        : text_("uci\n" + std::string(reinterpret_cast<const char*>(data), size)) {
        setg(text_.data(), text_.data(), text_.data() + text_.size());
    }

  private:
    std::string text_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input source(data, size);
    Discard sink;
    std::istream in(&source);
    std::ostream out(&sink);
    // The engine ends with status 0 after "quit" and at the end of input alike.
    if (kestrow::runEngine(in, out) != 0) {
        std::abort();
    }
    return 0;
}
