// GoogleTest helpers for encoding, decoding and inspecting VYNPMessage in codec tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VynpBytes.h"
#include "VynpFill.h"

namespace vynp_test {

using namespace VYNFramework;

// Returns just the bytes written, or an empty vector after a failure, which is recorded without
// ending the test. A capacity of zero or less gives an empty buffer but is passed on unchanged, so
// the encoder sees the original number.
inline std::vector<uint8_t> encode(VYNPMessage& m, int capacity = 2048) {
    std::vector<uint8_t> out(size_t(capacity > 0 ? capacity : 0));
    const int n = m.encode(out.data(), capacity);
    EXPECT_GE(n, 0) << "encode failed";
    out.resize(size_t(n < 0 ? 0 : n));
    return out;
}

inline int decode(VYNPMessage& m, const Bytes& b) {
    return m.decode(b.data(), b.length());
}
inline int decode(VYNPMessage& m, const std::vector<uint8_t>& b) {
    return m.decode(b.data(), static_cast<int>(b.size()));
}

// Bytes from hex digits; spaces are ignored.
inline std::vector<uint8_t> hex(const std::string& digits) {
    std::vector<uint8_t> out;
    std::string pair;
    for (char c : digits) {
        if (c == ' ') continue;
        pair += c;
        if (pair.size() == 2) {
            out.push_back(static_cast<uint8_t>(std::stoi(pair, nullptr, 16)));
            pair.clear();
        }
    }
    return out;
}

// Whether no attribute slot is present and every list is empty.
inline bool no_attributes(const VYNPMessage& m) {
    return !m.peer_info.present && m.extra_peers.empty() && !m.attr14.present && !m.attr5.present &&
           !m.attr8.present && m.attr8.peers.empty() && !m.attr9.present && m.attr9.peers.empty() &&
           m.resources.empty() && !m.attr6.present && !m.attr12.present && !m.attr7.present &&
           !m.attr26.present && m.attr26.resources.empty() && m.attr26.peers.empty() &&
           !m.attr31.present && !m.attr34.present && !m.attr35.present && !m.attr36.present &&
           !m.attr38.present && !m.attr39.present && !m.attr41.present;
}

}  // namespace vynp_test
