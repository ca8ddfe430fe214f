// The global operator new of a test program, replaced when test_allocation.cpp is linked:
// it keeps the balance of live allocations, so that a test can see everything given back,
// counts them, and fails on demand, so that a test can see a command run out of memory at a
// chosen point. Until a failure is asked for, every allocation succeeds. Where the build
// allows it (not under the sanitizers, not on Windows) the same holds for mmap, which the
// position table's node storage maps its blocks with.
#pragma once

#include <cstddef>
#include <streambuf>
#include <string>

namespace kestrow::test_support {

// Collects output into storage taken beforehand, so that writing it needs no memory: a
// failure made to happen is always the engine's own. What does not fit is refused.
class Capture : public std::streambuf {
  public:
    explicit Capture(std::size_t room = std::size_t{1} << 20) { text.reserve(room); }
    std::string text;

  protected:
    std::streamsize xsputn(const char* bytes, std::streamsize count) override {
        if (text.size() + static_cast<std::size_t>(count) > text.capacity()) {
            return 0;
        }
        text.append(bytes, static_cast<std::size_t>(count));
        return count;
    }
    int_type overflow(int_type byte) override {
        if (byte == traits_type::eof() || text.size() == text.capacity()) {
            return traits_type::eof();
        }
        text += traits_type::to_char_type(byte);
        return byte;
    }
};

// Allocations made and not yet freed.
long liveAllocations();
// Allocations asked for since the program started, failed ones included.
long allocationsMade();
// The allocation after `allocations` more succeed throws std::bad_alloc, once.
void failAllocation(long allocations);
// The same for `count` allocations in a row from there, or for every one when `count` is
// LASTING.
inline constexpr long LASTING = -1;
void failAllocations(long allocations, long count);
// Whether the failure asked for has happened; asks for no further failure.
bool allocationFailed();

// Whether mmap is replaced in this build: the three below count and fail nothing otherwise.
bool mappingFaultsAvailable();
// Mappings asked for since the program started, failed ones included.
long mappingsMade();
// The mapping after `mappings` more succeed fails with ENOMEM, once.
void failMapping(long mappings);
// Whether the failure asked for has happened; asks for no further failure.
bool mappingFailed();

}  // namespace kestrow::test_support
