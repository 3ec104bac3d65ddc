// The probe's datagram codec, its responder and the running figures of a test.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/bandwidth/ProbeCodec.h"
#include "platform/bandwidth/ProbeResponder.h"
#include "platform/bandwidth/ProbeStats.h"

namespace lumavo::bandwidth {
namespace {

// The buffer is exactly `length` bytes, and the encoder must report that it filled all of it.
std::vector<uint8_t> encoded(const ProbeDatagram& d, size_t length) {
    std::vector<uint8_t> out(length);
    EXPECT_EQ(EncodeProbe(d, out.data(), out.size(), length), length);
    return out;
}

TEST(ProbeCodec, EveryTypeRoundTripsInNetworkOrder) {
    ProbeDatagram d;
    d.type = ProbeType::kSummary;
    // Four different bytes, so that a swapped order shows in the comparison below.
    d.test_id = 0x01020304;
    d.sequence = 7;
    d.send_time_us = 0x1122334455667788ull;
    d.count = 99;
    // Needs more than 32 bits, so a narrowed field would fail the round trip.
    d.bytes = 1ull << 40;
    const auto bytes = encoded(d, 64);
    EXPECT_EQ(std::memcmp(bytes.data(), "LVBP\x04\0\0\0\x01\x02\x03\x04", 12), 0);
    ProbeDatagram back;
    ASSERT_TRUE(DecodeProbe(bytes.data(), bytes.size(), &back));
    EXPECT_EQ(back.test_id, d.test_id);
    EXPECT_EQ(back.sequence, 7u);
    EXPECT_EQ(back.send_time_us, d.send_time_us);
    EXPECT_EQ(back.count, 99u);
    EXPECT_EQ(back.bytes, d.bytes);
}

TEST(ProbeCodec, MalformedDatagramsAreRefused) {
    ProbeDatagram d;
    const auto good = encoded(d, 40);
    // Each case takes a valid 40-byte datagram and spoils one thing. "short" writes back the 'L'
    // that is already there, so only its size of 23 is wrong; "summary short" sets type 4, which
    // needs more than the 35 bytes given.
    struct Case {
        const char* what;
        size_t byte;
        uint8_t value;
        size_t size;
    } cases[] = {
        {"short", 0, 'L', 23},         {"magic", 0, 'X', 40},     {"reserved", 6, 1, 40},
        {"type 0", 4, 0, 40},          {"type 5", 4, 5, 40},      {"summary short", 4, 4, 35},
    };
    for (const auto& c : cases) {
        auto bytes = good;
        bytes[c.byte] = c.value;
        ProbeDatagram out;
        EXPECT_FALSE(DecodeProbe(bytes.data(), c.size, &out)) << c.what;
    }
    // The two refusals differ: 20 fits the buffer but can't hold a header, while 30 would run past
    // the buffer's 20 bytes.
    std::vector<uint8_t> small(20);
    EXPECT_EQ(EncodeProbe(d, small.data(), small.size(), 20), 0u) << "below the header";
    EXPECT_EQ(EncodeProbe(d, small.data(), small.size(), 30), 0u) << "above the capacity";
}

TEST(ProbeResponder, EchoesHeadersCountsPerPeerAndTestAndNeverAnswersLonger) {
    ProbeResponder responder;
    ProbeDatagram data;
    data.test_id = 5;
    for (uint32_t i = 0; i < 3; ++i) {
        data.sequence = i;
        const auto bytes = encoded(data, 500);
        const auto echo = responder.OnDatagram("a", bytes.data(), bytes.size());
        // A 500-byte datagram gets only a header back, so the echo doesn't grow with the data.
        ASSERT_EQ(echo.size(), kProbeHeaderSize);
        ProbeDatagram back;
        ASSERT_TRUE(DecodeProbe(echo.data(), echo.size(), &back));
        EXPECT_EQ(back.type, ProbeType::kEcho);
        EXPECT_EQ(back.sequence, i);
    }
    // The same test id from another peer: its 100 bytes must not show up in the summary for "a".
    const auto other = encoded(data, 100);
    responder.OnDatagram("b", other.data(), other.size());

    ProbeDatagram end;
    end.type = ProbeType::kEnd;
    end.test_id = 5;
    // Cut to the header size, this end is shorter than a summary, and the responder has to stay
    // silent.
    const auto short_end = encoded(end, kProbeHeaderSize);
    EXPECT_TRUE(responder.OnDatagram("a", short_end.data(), short_end.size()).empty())
        << "a summary is longer than this end";
    const auto full_end = encoded(end, kProbeSummarySize);
    const auto summary = responder.OnDatagram("a", full_end.data(), full_end.size());
    ProbeDatagram back;
    ASSERT_TRUE(DecodeProbe(summary.data(), summary.size(), &back));
    EXPECT_EQ(back.type, ProbeType::kSummary);
    EXPECT_EQ(back.count, 3u);
    // Three datagrams of 500 bytes from "a" alone.
    EXPECT_EQ(back.bytes, 1500u);
    // One entry each for "a" and "b", although both used test id 5.
    EXPECT_EQ(responder.served().size(), 2u);
}

TEST(ProbeStats, DelayIsTheMeanRoundTripJitterFollowsRfc3550LateCountsDisorderAndEnd) {
    ProbeStats stats;
    stats.OnEcho(0, 10000, false);
    stats.OnEcho(2, 30000, false);
    stats.OnEcho(1, 20000, false);  // out of order
    stats.OnEcho(3, 20000, true);   // after the end
    EXPECT_EQ(stats.echoes(), 4);
    EXPECT_EQ(stats.late(), 2);
    // The four round trips add up to 80000 us, so the mean is 20 ms.
    EXPECT_DOUBLE_EQ(stats.delay_ms(), 20.0);
    double j = 0;
    // The steps between consecutive round trips of 10, 30, 20 and 20 ms, in us. The estimate goes
    // from 0 to 1250, then 1796.875, then about 1684.6, which is about 1.68 ms.
    for (double d : {20000.0, 10000.0, 0.0}) j += (d - j) / 16.0;
    EXPECT_NEAR(stats.jitter_ms(), j / 1000.0, 1e-9);
}

}  // namespace
}  // namespace lumavo::bandwidth
