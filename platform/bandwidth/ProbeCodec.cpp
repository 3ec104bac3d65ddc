/*
 * Converts between ProbeDatagram and its wire bytes. EncodeProbe and DecodeProbe share the same
 * fixed offsets and the byte-order helpers, so a change to the layout must be made in both. Each
 * compares the length with own_size before it touches the summary fields at offsets 24 to 35.
 */
#include "platform/bandwidth/ProbeCodec.h"

#include <cstring>

namespace lumavo::bandwidth {
namespace {

constexpr uint8_t kProbeMagic[4] = {'L', 'V', 'B', 'P'};

// Fills from the last byte backwards: 0x0102 written in 4 bytes gives 00 00 01 02.
void put_be(uint8_t* out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, value >>= 8) out[i] = static_cast<uint8_t>(value);
}

uint64_t get_be(const uint8_t* in, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | in[i];
    return value;
}

size_t own_size(ProbeType type) {
    return type == ProbeType::kSummary ? kProbeSummarySize : kProbeHeaderSize;
}

}  // namespace

size_t EncodeProbe(const ProbeDatagram& d, uint8_t* out, size_t capacity, size_t length) {
    if (length < own_size(d.type) || length > capacity) return 0;
    // Zeroes the padding and also bytes 5 to 7, which DecodeProbe requires to be zero.
    std::memset(out, 0, length);
    std::memcpy(out, kProbeMagic, 4);
    out[4] = static_cast<uint8_t>(d.type);
    put_be(out + 8, d.test_id, 4);
    put_be(out + 12, d.sequence, 4);
    put_be(out + 16, d.send_time_us, 8);
    if (d.type == ProbeType::kSummary) {
        put_be(out + 24, d.count, 4);
        put_be(out + 28, d.bytes, 8);
    }
    return length;
}

bool DecodeProbe(const uint8_t* data, size_t size, ProbeDatagram* out) {
    if (data == nullptr || size < kProbeHeaderSize) return false;
    if (std::memcmp(data, kProbeMagic, 4) != 0) return false;
    if (data[5] != 0 || data[6] != 0 || data[7] != 0) return false;
    const uint8_t type = data[4];
    if (type < static_cast<uint8_t>(ProbeType::kData) ||
        type > static_cast<uint8_t>(ProbeType::kSummary))
        return false;
    // Decoded into a local, so *out stays untouched when a later check fails.
    ProbeDatagram d;
    d.type = static_cast<ProbeType>(type);
    // The first size check covers only the header; a summary of 24 to 35 bytes is refused here.
    if (size < own_size(d.type)) return false;
    d.test_id = static_cast<uint32_t>(get_be(data + 8, 4));
    d.sequence = static_cast<uint32_t>(get_be(data + 12, 4));
    d.send_time_us = get_be(data + 16, 8);
    if (d.type == ProbeType::kSummary) {
        d.count = static_cast<uint32_t>(get_be(data + 24, 4));
        d.bytes = get_be(data + 28, 8);
    }
    *out = d;
    return true;
}

}  // namespace lumavo::bandwidth
