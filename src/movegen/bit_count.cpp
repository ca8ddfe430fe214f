/*
 * Asks cpuid leaf 1 whether the processor has the population count instruction, answering false
 * when the leaf is unavailable or the target is not x86.
 */
#include "movegen/bit_count.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#endif

namespace kestrow::bit_count {

bool processorCounts() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_POPCNT) != 0;
#else
    return false;
#endif
}

}  // namespace kestrow::bit_count
