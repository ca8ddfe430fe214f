/*
 * Asks the processor through cpuid which copies of the bulk functions it can run, and sorts it
 * into one of three levels. The levels are nested: Pext is returned only after popcnt has been
 * found, so a copy built for both needs no second test. The answer is worked out on first use and
 * kept, and the two yes-or-no queries read it from there.
 */
#include "movegen/bit_count.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#endif

namespace kestrow::bit_count {
namespace {

Instructions findInstructions() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_POPCNT) == 0) {
        return Instructions::Baseline;
    }
    // The extended family counts only when the base family is 0xF: Zen 3 reports 0xF and 0xA,
    // which add up to 0x19. This must be read here, as the query of leaf 7 overwrites eax.
    const unsigned baseFamily = (eax >> 8) & 0xF;
    const unsigned family = baseFamily == 0xF ? baseFamily + ((eax >> 20) & 0xFF) : baseFamily;
    unsigned vendorB = 0;
    unsigned vendorC = 0;
    unsigned vendorD = 0;
    unsigned highest = 0;
    __get_cpuid(0, &highest, &vendorB, &vendorC, &vendorD);
    // "AuthenticAMD" and "HygonGenuine": the family of Zen 3 is 0x19; those before it and
    // Hygon's work bit by bit through pext and pdep in microcode.
    const bool amd = vendorB == 0x68747541 || vendorB == 0x6F677948;
    unsigned features = 0;
    bool extracts = false;
    if (highest >= 7 && __get_cpuid_count(7, 0, &eax, &features, &ecx, &edx) != 0) {
        extracts = (features & bit_BMI2) != 0 && (!amd || family >= 0x19);
    }
#if defined(KESTROW_SLIDER_TABLES)
    if (extracts) {
        return Instructions::Pext;
    }
#else
    (void)extracts;
#endif
    return Instructions::Popcount;
#else
    return Instructions::Baseline;
#endif
}

}  // namespace

Instructions processorInstructions() {
    // A local static is initialised once, even when several threads make the first call together.
    static const Instructions found = findInstructions();
    return found;
}

bool processorCounts() {
    // True for Pext as well, since that level includes popcnt.
    return processorInstructions() != Instructions::Baseline;
}

bool processorExtracts() {
    return processorInstructions() == Instructions::Pext;
}

}  // namespace kestrow::bit_count
