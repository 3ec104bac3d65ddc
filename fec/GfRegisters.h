// Loads, stores and zero of the vector registers the kernels use, one struct per register width.
// Each carries the target attribute of the least instruction set that has it, so that a kernel
// built for that set or a larger one can inline it; no file needs compiler flags of its own.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace fennor::gf {

struct Registers128 {
    using Reg = __m128i;
    static constexpr size_t kWidth = 16;
    __attribute__((target("sse2"))) static Reg Zero() { return _mm_setzero_si128(); }
    __attribute__((target("sse2"))) static Reg Load(const uint8_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    __attribute__((target("sse2"))) static void Store(uint8_t* p, Reg r) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), r);
    }
};

struct Registers256 {
    using Reg = __m256i;
    static constexpr size_t kWidth = 32;
    __attribute__((target("avx2"))) static Reg Zero() { return _mm256_setzero_si256(); }
    __attribute__((target("avx2"))) static Reg Load(const uint8_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    __attribute__((target("avx2"))) static void Store(uint8_t* p, Reg r) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), r);
    }
};

struct Registers512 {
    using Reg = __m512i;
    static constexpr size_t kWidth = 64;
    __attribute__((target("avx512f"))) static Reg Zero() { return _mm512_setzero_si512(); }
    __attribute__((target("avx512f"))) static Reg Load(const uint8_t* p) {
        return _mm512_loadu_si512(p);
    }
    __attribute__((target("avx512f"))) static void Store(uint8_t* p, Reg r) {
        _mm512_storeu_si512(p, r);
    }
};

}  // namespace fennor::gf
