// Basic types of the pj layer: status, booleans, sized integers, the length-counted string and time
// values. The layer stands in for the part of pjlib that the NAT engine of pellam uses.
#pragma once

#include <cstddef>
#include <cstdint>

using pj_status_t = int;
using pj_bool_t = int;
using pj_uint8_t = std::uint8_t;
using pj_uint16_t = std::uint16_t;
using pj_uint32_t = std::uint32_t;
using pj_int32_t = std::int32_t;
using pj_uint64_t = std::uint64_t;
using pj_size_t = std::size_t;
using pj_ssize_t = std::ptrdiff_t;

constexpr pj_status_t PJ_SUCCESS = 0;
constexpr pj_bool_t PJ_TRUE = 1;
constexpr pj_bool_t PJ_FALSE = 0;

// Length-counted text, not terminated. A null `ptr` means "missing"; a non-null `ptr` with
// `slen` 0 is an empty text that is present.
struct pj_str_t {
    char* ptr;
    pj_ssize_t slen;
};

// A time value or a duration: seconds and milliseconds.
struct pj_time_val {
    long sec;
    long msec;
};

// A 64-bit number kept as two 32-bit halves.
struct pj_timestamp {
    pj_uint32_t lo;
    pj_uint32_t hi;
};
