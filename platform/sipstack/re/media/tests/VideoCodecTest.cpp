// Video: the pattern camera's number survives VP8 coding and the rebuilt picture matches the
// decoded one; the VP8 packetizer keeps payloads within 1200 bytes; the depacketizer rebuilds
// frames from reordered packets, gives up lost and oversized ones (asking for a key frame) and
// survives a corrupt frame.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/sipstack/re/media/PatternCamera.h"
#include "platform/sipstack/re/media/V4l2Cameras.h"
#include "platform/sipstack/re/media/Vp8Codec.h"
#include "platform/sipstack/re/media/Vp8Packets.h"

namespace sipstack::media {
namespace {

TEST(PatternCamera, NumberReadsBackAndPictureMoves) {
    for (unsigned n : {0u, 1u, 77u, 40000u}) {
        VideoFrame frame = PatternFrame(640, 480, n);
        EXPECT_EQ(ReadPatternNumber(frame), static_cast<int>(n));
    }
    EXPECT_LT(FramePsnr(PatternFrame(640, 480, 5), PatternFrame(640, 480, 6)), 30);
    EXPECT_EQ(FramePsnr(PatternFrame(320, 240, 5), PatternFrame(320, 240, 5)), 99);
    EXPECT_EQ(FramePsnr(PatternFrame(320, 240, 5), PatternFrame(640, 480, 5)), -1);
    EXPECT_EQ(ReadPatternNumber(VideoFrame::Blank(16, 16)), -1);
}

TEST(Vp8Codec, PatternSurvivesCodingAndPackets) {
    auto encoder = Vp8Encoder::Create(640, 480, 15, 1500);
    auto decoder = Vp8Decoder::Create();
    ASSERT_TRUE(encoder && decoder);
    Vp8Depacketizer depacketizer;
    uint16_t seq = 1000;
    double psnrSum = 0;
    int frames = 0;
    for (unsigned n = 0; n < 30; ++n) {
        VideoFrame sent = PatternFrame(640, 480, n);
        bool key = false;
        std::vector<uint8_t> coded = encoder->Encode(sent, false, &key);
        ASSERT_FALSE(coded.empty());
        if (n == 0) {
            EXPECT_TRUE(key && IsVp8KeyFrame(coded.data(), coded.size()));
        }
        auto payloads = PacketizeVp8(coded.data(), coded.size());
        std::vector<Vp8Depacketizer::Frame> out;
        for (size_t i = 0; i < payloads.size(); ++i) {
            EXPECT_LE(payloads[i].size(), kMaxVideoPayload);
            EXPECT_FALSE(depacketizer.Add(seq++, i + 1 == payloads.size(), n * 6000, payloads[i].data(),
                                          payloads[i].size(), &out));
        }
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].data, coded);
        VideoFrame got;
        ASSERT_TRUE(decoder->Decode(out[0].data.data(), out[0].data.size(), &got));
        const int number = ReadPatternNumber(got);
        ASSERT_EQ(number, static_cast<int>(n));
        psnrSum += FramePsnr(got, PatternFrame(640, 480, static_cast<unsigned>(number)));
        ++frames;
    }
    EXPECT_GE(psnrSum / frames, 30);
}

TEST(Vp8Codec, ForcedKeyFrameAndCorruptData) {
    auto encoder = Vp8Encoder::Create(320, 240, 15, 500);
    auto decoder = Vp8Decoder::Create();
    ASSERT_TRUE(encoder && decoder);
    bool key = false;
    encoder->Encode(PatternFrame(320, 240, 0), false, &key);
    encoder->Encode(PatternFrame(320, 240, 1), false, &key);
    EXPECT_FALSE(key);
    std::vector<uint8_t> coded = encoder->Encode(PatternFrame(320, 240, 2), true, &key);
    EXPECT_TRUE(key);
    VideoFrame got;
    std::vector<uint8_t> cut(coded.begin(), coded.begin() + 12);
    EXPECT_FALSE(decoder->Decode(cut.data(), cut.size(), &got));
    EXPECT_TRUE(decoder->Decode(coded.data(), coded.size(), &got));
    EXPECT_EQ(ReadPatternNumber(got), 2);
    EXPECT_FALSE(Vp8Encoder::Create(641, 480, 15, 500));
}

// A three-packet frame at timestamp `ts`, sequence numbers from `seq`.
struct Packet {
    uint16_t seq;
    bool marker;
    uint32_t ts;
    std::vector<uint8_t> payload;
};

std::vector<Packet> FramePackets(uint16_t seq, uint32_t ts, uint8_t fill, size_t size = 2500) {
    std::vector<uint8_t> coded(size, fill);
    auto payloads = PacketizeVp8(coded.data(), coded.size());
    std::vector<Packet> out;
    for (size_t i = 0; i < payloads.size(); ++i)
        out.push_back({static_cast<uint16_t>(seq + i), i + 1 == payloads.size(), ts, payloads[i]});
    return out;
}

TEST(Vp8Depacketizer, Table) {
    struct Case {
        const char* name;
        std::vector<int> order;  // indexes into four frames' packets (three each)
        size_t frames;
        bool loss;
    };
    const Case cases[] = {
        {"in order", {0, 1, 2, 3, 4, 5}, 2, false},
        {"reordered within and across frames", {1, 0, 3, 2, 5, 4}, 2, false},
        {"first frame's last before its start", {2, 1, 0, 3, 4, 5}, 2, false},
        {"lost middle fragment", {0, 2, 3, 4, 5}, 1, true},
        {"lost start", {1, 2, 3, 4, 5}, 1, true},
        {"duplicates", {0, 0, 1, 2, 2, 3, 4, 5, 5}, 2, false},
        {"older frame after a newer one: dropped", {3, 4, 5, 0, 1, 2}, 1, false},
        {"whole frame lost between two", {0, 1, 2, 3, 4, 5, 9, 10, 11}, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Packet> packets = FramePackets(65534, 0xFFFFF000u, 1);  // wraps both counters
        for (Packet& p : FramePackets(1, 0xFFFFF000u + 6000, 2)) packets.push_back(p);
        for (Packet& p : FramePackets(4, 0xFFFFF000u + 12000, 3)) packets.push_back(p);
        for (Packet& p : FramePackets(7, 0xFFFFF000u + 18000, 2)) packets.push_back(p);
        Vp8Depacketizer depacketizer;
        std::vector<Vp8Depacketizer::Frame> out;
        bool loss = false;
        for (int i : c.order) {
            const Packet& p = packets[static_cast<size_t>(i)];
            loss |= depacketizer.Add(p.seq, p.marker, p.ts, p.payload.data(), p.payload.size(), &out);
        }
        ASSERT_EQ(out.size(), c.frames);
        EXPECT_EQ(loss, c.loss);
        EXPECT_EQ(out.back().data, std::vector<uint8_t>(2500, 2));
        if (c.frames >= 2) {
            EXPECT_EQ(out[0].data, std::vector<uint8_t>(2500, 1));
        }
    }
}

TEST(Vp8Depacketizer, BoundsFrameSize) {
    Vp8Depacketizer depacketizer;
    std::vector<Vp8Depacketizer::Frame> out;
    std::vector<Packet> big = FramePackets(0, 0, 7, kMaxVideoFrame + 10);
    bool loss = false;
    for (const Packet& p : big) loss |= depacketizer.Add(p.seq, p.marker, p.ts, p.payload.data(), p.payload.size(), &out);
    EXPECT_TRUE(out.empty());
    for (const Packet& p : FramePackets(static_cast<uint16_t>(big.size()), 6000, 3))
        loss |= depacketizer.Add(p.seq, p.marker, p.ts, p.payload.data(), p.payload.size(), &out);
    EXPECT_TRUE(loss);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(depacketizer.Counts().lost, 1u);
    const uint8_t bad[] = {0x80};
    depacketizer.Add(9, true, 1, bad, sizeof bad, &out);
    EXPECT_EQ(depacketizer.Counts().malformed, 1u);
}

TEST(V4l2Cameras, OnlyCaptureDevicesNamedVideoNAreListed) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("lumavo-cams-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const char* file : {"video0", "videox", "video"}) std::ofstream(dir / file) << "not a device";
    EXPECT_TRUE(CameraNames(dir.string()).empty());
    EXPECT_TRUE(CameraNames((dir / "missing").string()).empty());
    fs::remove_all(dir);
}

}  // namespace
}  // namespace sipstack::media
