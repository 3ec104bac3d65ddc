// FEC on a recorded RTP stream: every loss pattern within m is rebuilt byte for byte, interleaved
// lanes rebuild bursts of two, the block fields are in network order, and bad FEC packets are
// dropped before fennor.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "platform/sipstack/re/media/FecReceiver.h"
#include "platform/sipstack/re/media/FecSender.h"

namespace sipstack::media {
namespace {

using Packet = std::vector<uint8_t>;

// RTP packets with sequence numbers from `first`, ssrc 0x11223344, varied lengths.
std::vector<Packet> RecordedStream(uint16_t first, int count) {
    std::vector<Packet> out;
    for (int i = 0; i < count; ++i) {
        Packet p(12 + 20 + (i * 37) % 90);
        uint16_t seq = static_cast<uint16_t>(first + i);
        p[0] = 0x80;
        p[1] = 0;
        p[2] = static_cast<uint8_t>(seq >> 8);
        p[3] = static_cast<uint8_t>(seq);
        p[8] = 0x11, p[9] = 0x22, p[10] = 0x33, p[11] = 0x44;
        for (size_t b = 12; b < p.size(); ++b) p[b] = static_cast<uint8_t>(b * 13 + i);
        out.push_back(std::move(p));
    }
    return out;
}

// Sends the stream through a FecSender; the datagrams in wire order (data, then FEC after the
// block's last packet).
std::vector<Packet> OnTheWire(const FecParams& params, const std::vector<Packet>& stream) {
    FecSender sender(params);
    std::vector<Packet> wire;
    for (const Packet& p : stream) {
        wire.push_back(p);
        for (Packet& fec : sender.Add(p.data(), p.size())) wire.push_back(std::move(fec));
    }
    return wire;
}

bool IsFec(const Packet& p) { return (p[1] & 0x7F) == kFecPayloadType; }

// Receives the wire minus the datagrams at `lost`; the data packets then held (received and
// rebuilt) by sequence number.
std::map<uint16_t, Packet> Receive(const FecParams& params, const std::vector<Packet>& wire,
                                   const std::set<size_t>& lost, FecCounts* counts = nullptr) {
    FecReceiver receiver(params);
    std::map<uint16_t, Packet> held;
    for (size_t i = 0; i < wire.size(); ++i) {
        if (lost.count(i)) continue;
        const Packet& p = wire[i];
        if (IsFec(p)) {
            for (Packet& rebuilt : receiver.AddFec(p.data(), p.size()))
                held[static_cast<uint16_t>(rebuilt[2] << 8 | rebuilt[3])] = rebuilt;
        } else {
            receiver.AddData(p.data(), p.size());
            held[static_cast<uint16_t>(p[2] << 8 | p[3])] = p;
        }
    }
    if (counts) *counts = receiver.Counts();
    return held;
}

TEST(FecStreamTest, EveryLossPatternWithinMIsRebuilt) {
    const FecParams params{4, 2, false};
    const std::vector<Packet> stream = RecordedStream(65533, 4);  // across the wrap
    const std::vector<Packet> wire = OnTheWire(params, stream);
    ASSERT_EQ(wire.size(), 6u);
    // Bytes 8-15 of a FEC packet: ssrc, first and last sequence number, in network order.
    const Packet& fec = wire[4];
    EXPECT_EQ(Packet(fec.begin() + 8, fec.begin() + 16),
              (Packet{0x11, 0x22, 0x33, 0x44, 0xFF, 0xFD, 0x00, 0x00}));
    for (unsigned mask = 0; mask < 64; ++mask) {
        std::set<size_t> lost;
        for (size_t i = 0; i < 6; ++i)
            if (mask & (1u << i)) lost.insert(i);
        if (lost.size() > 2) continue;
        SCOPED_TRACE("lost mask " + std::to_string(mask));
        FecCounts counts;
        std::map<uint16_t, Packet> held = Receive(params, wire, lost, &counts);
        ASSERT_EQ(held.size(), 4u);
        for (const Packet& p : stream) EXPECT_EQ(held[static_cast<uint16_t>(p[2] << 8 | p[3])], p);
        size_t dataLost = 0;
        for (size_t i : lost) dataLost += i < 4;
        EXPECT_EQ(counts.recovered, dataLost);
    }
    FecCounts counts;
    EXPECT_EQ(Receive(params, wire, {0, 1, 2}, &counts).size(), 1u);  // beyond m: not rebuilt
    EXPECT_EQ(counts.recovered, 0u);
}

TEST(FecStreamTest, InterleavedLanesRebuildBurstsOfTwo) {
    const FecParams params{4, 1, true};
    const std::vector<Packet> stream = RecordedStream(100, 8);
    const std::vector<Packet> wire = OnTheWire(params, stream);
    ASSERT_EQ(wire.size(), 10u);
    for (size_t first = 0; first + 1 < wire.size(); ++first) {
        if (IsFec(wire[first]) || IsFec(wire[first + 1])) continue;
        SCOPED_TRACE("burst at " + std::to_string(first));
        EXPECT_EQ(Receive(params, wire, {first, first + 1}).size(), 8u);
    }
    const FecParams plain{4, 1, false};
    EXPECT_LT(Receive(plain, OnTheWire(plain, stream), {1, 2}).size(), 8u);
}

TEST(FecStreamTest, BadFecPacketsAreDroppedBeforeFennor) {
    const FecParams params{4, 2, false};
    const std::vector<Packet> wire = OnTheWire(params, RecordedStream(10, 4));
    const Packet good = wire[4];
    struct Row {
        const char* name;
        std::function<void(Packet&)> spoil;
    };
    const std::vector<Row> rows = {
        {"shorter than 23 + L + 2k", [](Packet& p) { p.resize(p.size() - 1); }},
        {"header only", [](Packet& p) { p.resize(22); }},
        {"k not announced", [](Packet& p) { p[22] = 3; }},
        {"m not announced", [](Packet& p) { p[16] = 1; }},
        {"index beyond m", [](Packet& p) { p[17] = 2; }},
        {"span not k - 1", [](Packet& p) { p[15] = static_cast<uint8_t>(p[15] + 1); }},
        {"L beyond the largest packet", [](Packet& p) { p[18] = 0xFF, p[19] = 0xFF; }},
        // One datagram longer than any FEC packet of this block can be.
        {"1600 bytes with L 0", [](Packet& p) { p[18] = 0, p[19] = 0, p.resize(1600); }},
        {"L of the largest packet, then more",
         [](Packet& p) { p[18] = 1500 & 0xFF, p[19] = 1500 >> 8, p.resize(23 + 1500 + 8 + 1); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Packet bad = good;
        row.spoil(bad);
        std::vector<Packet> spoilt = {wire[1], wire[2], wire[3], bad};
        FecCounts counts;
        std::map<uint16_t, Packet> held = Receive(params, spoilt, {}, &counts);
        EXPECT_EQ(held.size(), 3u);
        EXPECT_EQ(counts.malformed, 1u);
        EXPECT_EQ(counts.recovered, 0u);
    }
}

}  // namespace
}  // namespace sipstack::media
