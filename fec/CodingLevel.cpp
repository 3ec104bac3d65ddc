/*
 * Finds out which coding levels the CPU can run and holds the one in use for the whole process.
 * The best level is probed once and seeds a shared atomic, which is read through ActiveCodingLevel
 * and replaced through SetCodingLevel after a support check.
 */
#include "CodingLevel.h"

#include <atomic>

namespace fennor {
namespace {

// On other processors than x86 the vector levels fall through to the default case, which leaves
// the column and scalar levels.
bool Supported(CodingLevel level) {
    switch (level) {
        case CodingLevel::kColumn:
        case CodingLevel::kScalar:
            return true;
#if defined(__x86_64__) || defined(__i386__)
        case CodingLevel::kSsse3:
            return __builtin_cpu_supports("ssse3");
        case CodingLevel::kAvx2:
            return __builtin_cpu_supports("avx2");
        case CodingLevel::kAvx2Gfni:
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("gfni");
        case CodingLevel::kAvx512:
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
        case CodingLevel::kAvx512Gfni:
            return Supported(CodingLevel::kAvx512) && Supported(CodingLevel::kAvx2Gfni);
#endif
        default:
            return false;
    }
}

// A function-local static is set up on first use, and thread-safely, so it is ready even when a
// static initializer elsewhere asks for the level.
std::atomic<CodingLevel>& Active() {
    static std::atomic<CodingLevel> level{BestCodingLevel()};
    return level;
}

}  // namespace

CodingLevel BestCodingLevel() {
    static const CodingLevel best = [] {
        // Ordered from fastest to slowest, as the first supported level wins. kColumn is not a
        // candidate; it has to be pinned.
        for (CodingLevel l : {CodingLevel::kAvx512Gfni, CodingLevel::kAvx512,
                              CodingLevel::kAvx2Gfni, CodingLevel::kAvx2, CodingLevel::kSsse3}) {
            if (Supported(l)) return l;
        }
        return CodingLevel::kScalar;
    }();
    return best;
}

CodingLevel ActiveCodingLevel() {
    // Relaxed order is enough because the level is a lone value that publishes no other data.
    return Active().load(std::memory_order_relaxed);
}

bool SetCodingLevel(CodingLevel level) {
    if (!Supported(level)) return false;
    Active().store(level, std::memory_order_relaxed);
    return true;
}

const char* CodingLevelName(CodingLevel level) {
    switch (level) {
        case CodingLevel::kColumn:
            return "column";
        case CodingLevel::kScalar:
            return "scalar";
        case CodingLevel::kSsse3:
            return "ssse3";
        case CodingLevel::kAvx2:
            return "avx2";
        case CodingLevel::kAvx2Gfni:
            return "avx2_gfni";
        case CodingLevel::kAvx512:
            return "avx512";
        case CodingLevel::kAvx512Gfni:
            return "avx512_gfni";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

}  // namespace fennor
