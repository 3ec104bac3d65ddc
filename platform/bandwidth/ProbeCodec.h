// The probe's datagrams: one 24-byte header in network byte order, then padding.
//   magic "LVBP" | type u8 | 3 zero bytes | test id u32 | sequence u32 | send time u64 (us)
// A summary adds count u32 and bytes u64 after the header (36 bytes).
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumavo::bandwidth {

enum class ProbeType : uint8_t {
    kData = 1,     // client -> server: one paced datagram
    kEcho = 2,     // server -> client: the header of a data datagram, sent back
    kEnd = 3,      // client -> server: the test ended; sequence = datagrams sent
    kSummary = 4,  // server -> client: count and bytes received for the test
};

struct ProbeDatagram {
    ProbeType type = ProbeType::kData;
    uint32_t test_id = 0;
    uint32_t sequence = 0;
    uint64_t send_time_us = 0;
    uint32_t count = 0;  // summary only
    uint64_t bytes = 0;  // summary only
};

constexpr size_t kProbeHeaderSize = 24;
constexpr size_t kProbeSummarySize = 36;
constexpr size_t kProbeMaxDatagram = 65000;

// Writes `d` into out and pads it with zeros to `length` bytes. Returns the bytes written, or 0
// when `length` is below the datagram's own size (header, or summary) or above `capacity`.
size_t EncodeProbe(const ProbeDatagram& d, uint8_t* out, size_t capacity, size_t length);
// Reads a datagram of `size` bytes; false for a wrong magic, an unknown type, non-zero reserved
// bytes or a datagram too short for its type. Every read stays inside the `size` bytes.
bool DecodeProbe(const uint8_t* data, size_t size, ProbeDatagram* out);

}  // namespace lumavo::bandwidth
