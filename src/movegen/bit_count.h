// Counting the squares of a set, and finding the sliders' reach. The baseline x86-64
// instruction set has no population count instruction, so the portable count is written out,
// and no bit extract and deposit instructions, so the portable reach walks the rays; the few
// functions that count in bulk are built a second time for processors that have popcnt and
// a third time for those that also have fast pext and pdep, and which copy runs is chosen
// once, from what the processor reports (cpuid). The Debian package and the Windows build
// thus run on any x86-64 processor.
#pragma once

#include <cstdint>

#include "model/attack_sets.h"
#include "model/board.h"
#include "model/slider_tables.h"

// Marks the copies of a function built for processors with the instructions; every function
// they call is built into them, so that their counts use the instruction too.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define KESTROW_POPCOUNT_COPY __attribute__((target("popcnt"), flatten))
#else
#define KESTROW_POPCOUNT_COPY
#endif
#if defined(KESTROW_SLIDER_TABLES)
#define KESTROW_PEXT_COPY __attribute__((target("popcnt,bmi2"), flatten))
#endif

namespace kestrow::bit_count {

// Each way of counting is also the way its copies find a slider's reach (`rookReach`,
// `bishopReach`).

// The classic sum of bits in ever wider fields, a multiply adding up the bytes; the rays
// walked.
struct Portable : RayReach {
    static int of(SquareSet squares) {
        squares = squares - ((squares >> 1) & 0x5555555555555555ULL);
        squares = (squares & 0x3333333333333333ULL) + ((squares >> 2) & 0x3333333333333333ULL);
        squares = (squares + (squares >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
        return static_cast<int>((squares * 0x0101010101010101ULL) >> 56);
    }
};

// The instruction; used only inside functions marked KESTROW_POPCOUNT_COPY.
struct Instruction : RayReach {
    [[gnu::always_inline]] static int of(SquareSet squares) {
        return __builtin_popcountll(squares);
    }
};

#if defined(KESTROW_SLIDER_TABLES)
// The instruction and the reach by pext and pdep; used only inside functions marked
// KESTROW_PEXT_COPY.
struct PextInstruction {
    [[gnu::always_inline]] static int of(SquareSet squares) {
        return __builtin_popcountll(squares);
    }
    [[gnu::always_inline]] static SquareSet rookReach(int square, SquareSet occupied) {
        return slider_tables::rookReach(square, occupied);
    }
    [[gnu::always_inline]] static SquareSet bishopReach(int square, SquareSet occupied) {
        return slider_tables::bishopReach(square, occupied);
    }
};
#endif

// What this processor has, of what the copies use.
enum class Instructions { Baseline, Popcount, Pext };
Instructions processorInstructions();

// Whether this processor has the population count instruction.
bool processorCounts();
// Whether it has fast pext and pdep as well (AMD's before Zen 3 take dozens of cycles for
// them).
bool processorExtracts();

// A function that counts in bulk, built once with each count and run in the copy that suits
// the processor: `Work::run<Count>` is the function, and the copy is chosen on the first call.
// The selector for every such function, so that each names only its work.
template <typename Work, typename Signature>
struct ChosenCopy;

template <typename Work, typename Result, typename... Arguments>
struct ChosenCopy<Work, Result(Arguments...)> {
    static Result run(Arguments... arguments) {
        static Result (*const copy)(Arguments...) = chosen();
        return copy(arguments...);
    }

    static Result portably(Arguments... arguments) {
        return Work::template run<Portable>(arguments...);
    }
    KESTROW_POPCOUNT_COPY static Result withPopcountInstruction(Arguments... arguments) {
        return Work::template run<Instruction>(arguments...);
    }
#if defined(KESTROW_SLIDER_TABLES)
    KESTROW_PEXT_COPY static Result withPextInstruction(Arguments... arguments) {
        return Work::template run<PextInstruction>(arguments...);
    }
#endif

  private:
    static Result (*chosen())(Arguments...) {
#if defined(KESTROW_SLIDER_TABLES)
        if (processorExtracts()) {
            return withPextInstruction;
        }
#endif
        return processorCounts() ? withPopcountInstruction : portably;
    }
};

// The same for a function that finds reaches but counts nothing: a copy for popcnt alone
// would be the portable one again, so it has two.
template <typename Work, typename Signature>
struct ChosenReachCopy;

template <typename Work, typename Result, typename... Arguments>
struct ChosenReachCopy<Work, Result(Arguments...)> {
    static Result run(Arguments... arguments) {
#if defined(KESTROW_SLIDER_TABLES)
        static Result (*const copy)(Arguments...) =
            processorExtracts() ? withPextInstruction : portably;
        return copy(arguments...);
#else
        return portably(arguments...);
#endif
    }

    static Result portably(Arguments... arguments) {
        return Work::template run<Portable>(arguments...);
    }
#if defined(KESTROW_SLIDER_TABLES)
    KESTROW_PEXT_COPY static Result withPextInstruction(Arguments... arguments) {
        return Work::template run<PextInstruction>(arguments...);
    }
#endif
};

}  // namespace kestrow::bit_count
