// Video: the pattern camera's number survives VP8 coding and the rebuilt picture matches the
// decoded one; the VP8 packetizer keeps payloads within 1200 bytes; the depacketizer rebuilds
// frames from reordered packets, gives up lost and oversized ones (asking for a key frame) and
// survives a corrupt frame. The same through every codec of the table (VP8, H.264, H.263), and
// the H.264 payload forms (FU-A order, STAP-A).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/sipstack/re/media/H264Packets.h"
#include "platform/sipstack/re/media/PatternCamera.h"
#include "platform/sipstack/re/media/V4l2Cameras.h"
#include "platform/sipstack/re/media/VideoPipeline.h"
#include "platform/sipstack/re/media/Vp8Codec.h"
#include "platform/sipstack/re/media/Vp8Packets.h"

namespace sipstack::media {
namespace {

TEST(PatternCamera, NumberReadsBackAndPictureMoves) {
    for (unsigned n : {0u, 1u, 77u, 40000u}) {
        VideoFrame frame = PatternFrame(640, 480, n);
        EXPECT_EQ(ReadPatternNumber(frame), static_cast<int>(n));
    }
    // Consecutive numbers must differ by enough to fall under 30 dB, the same level the codec
    // tests use as their floor, so a decoder that kept repeating an old picture could not score
    // well there.
    EXPECT_LT(FramePsnr(PatternFrame(640, 480, 5), PatternFrame(640, 480, 6)), 30);
    // Identical pictures have no error, which would make the ratio infinite; FramePsnr reports 99
    // for them. Pictures of different sizes cannot be compared and give -1.
    EXPECT_EQ(FramePsnr(PatternFrame(320, 240, 5), PatternFrame(320, 240, 5)), 99);
    EXPECT_EQ(FramePsnr(PatternFrame(320, 240, 5), PatternFrame(640, 480, 5)), -1);
    // A picture without a readable pattern gives -1, which no real number can equal, so a failed
    // read is never taken for frame 0.
    EXPECT_EQ(ReadPatternNumber(VideoFrame::Blank(16, 16)), -1);
}

TEST(Vp8Codec, PatternSurvivesCodingAndPackets) {
    auto encoder = Vp8Encoder::Create(640, 480, 15, 1500);
    // One decoder serves all 30 frames, because frames after the key frame are coded as changes to
    // earlier ones and need the state those left behind.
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
        // Packets go in order with the marker on the last one. Timestamps advance by 6000 per
        // frame, which is the 90 kHz RTP video clock at 15 frames a second: 90000 / 15.
        for (size_t i = 0; i < payloads.size(); ++i) {
            EXPECT_LE(payloads[i].size(), kMaxVideoPayload);
            EXPECT_FALSE(depacketizer.Add(seq++, i + 1 == payloads.size(), n * 6000, payloads[i].data(),
                                          payloads[i].size(), &out));
        }
        // A VP8 frame fed in order is complete at its marker packet, so each round yields exactly
        // one frame, byte for byte what the encoder made.
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].data, coded);
        VideoFrame got;
        ASSERT_TRUE(decoder->Decode(out[0].data.data(), out[0].data.size(), &got));
        const int number = ReadPatternNumber(got);
        ASSERT_EQ(number, static_cast<int>(n));
        // The decoded picture is compared with a freshly drawn one of the number just read. Only
        // the mean over all frames has to reach 30 dB, so a single weaker frame is tolerated.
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
    // Each Encode call overwrites key, so this looks at the second frame alone: without forcing,
    // it is a delta frame. The third call passes true and must turn the flag back on.
    EXPECT_FALSE(key);
    std::vector<uint8_t> coded = encoder->Encode(PatternFrame(320, 240, 2), true, &key);
    EXPECT_TRUE(key);
    VideoFrame got;
    // A VP8 key frame starts with a 10-byte header, so 12 bytes keep the header whole but leave
    // almost no picture data. The same decoder must then still accept the full frame, so a refused
    // frame does not spoil it.
    std::vector<uint8_t> cut(coded.begin(), coded.begin() + 12);
    EXPECT_FALSE(decoder->Decode(cut.data(), cut.size(), &got));
    EXPECT_TRUE(decoder->Decode(coded.data(), coded.size(), &got));
    EXPECT_EQ(ReadPatternNumber(got), 2);
    EXPECT_FALSE(Vp8Encoder::Create(641, 480, 15, 500));
}

// A three-packet frame at timestamp `ts`, sequence numbers from `seq`.
struct Packet {
    uint16_t seq;
    // True on the last packet of a frame only.
    bool marker;
    uint32_t ts;
    std::vector<uint8_t> payload;
};

// The bytes are plain fill, not real VP8, which is enough because the depacketizer tests never
// decode. At 1200 bytes a payload, 2500 bytes need three packets, and the cast lets sequence
// numbers wrap, as in 65534, 65535, 0.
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
        // Indexes 0-2 are the first frame, 3-5 the second, 6-8 the third and 9-11 the fourth. An
        // index left out is a lost packet, a repeated one a duplicate.
        std::vector<int> order;  // indexes into four frames' packets (three each)
        size_t frames;
        // Whether at least one Add call in the row returned true, not which one did.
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
        // The first frame takes sequence numbers 65534, 65535 and 0, the second 1 to 3. The
        // timestamp 0xFFFFF000 is 4096 below the wrap, so adding 6000 gives 1904: a newer frame
        // with a smaller number.
        std::vector<Packet> packets = FramePackets(65534, 0xFFFFF000u, 1);  // wraps both counters
        for (Packet& p : FramePackets(1, 0xFFFFF000u + 6000, 2)) packets.push_back(p);
        for (Packet& p : FramePackets(4, 0xFFFFF000u + 12000, 3)) packets.push_back(p);
        // The fourth frame repeats fill 2, so the check on the last frame delivered holds for
        // every row, whether that is the second frame or the fourth. The third frame's fill 3
        // would show up if it were delivered.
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
    // No packet of this frame is missing; only its size, ten bytes over the bound, may cause the
    // loss.
    std::vector<Packet> big = FramePackets(0, 0, 7, kMaxVideoFrame + 10);
    bool loss = false;
    for (const Packet& p : big) loss |= depacketizer.Add(p.seq, p.marker, p.ts, p.payload.data(), p.payload.size(), &out);
    EXPECT_TRUE(out.empty());
    // The small frame continues the sequence without a gap, showing that reception recovers after
    // the oversized one. Loss is checked only after it, so either frame's Add calls may be the
    // ones to report it.
    for (const Packet& p : FramePackets(static_cast<uint16_t>(big.size()), 6000, 3))
        loss |= depacketizer.Add(p.seq, p.marker, p.ts, p.payload.data(), p.payload.size(), &out);
    EXPECT_TRUE(loss);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(depacketizer.Counts().lost, 1u);
    // 0x80 sets the extension bit of the VP8 payload descriptor, but the payload ends before the
    // extension byte. It is counted as malformed, apart from the lost frames.
    const uint8_t bad[] = {0x80};
    depacketizer.Add(9, true, 1, bad, sizeof bad, &out);
    EXPECT_EQ(depacketizer.Counts().malformed, 1u);
}

// A codec's 640x480 pattern pictures: `count` coded frames (the first a key frame).
std::vector<std::vector<uint8_t>> CodedPattern(const VideoCodec& codec, unsigned count) {
    auto encoder = codec.makeEncoder(640, 480, 15, 1500);
    std::vector<std::vector<uint8_t>> coded;
    // If the encoder cannot be made the loop does not run and the result is empty, which callers
    // detect by checking the size.
    for (unsigned n = 0; encoder && n < count; ++n) {
        bool key = false;
        coded.push_back(encoder->Encode(PatternFrame(640, 480, n), false, &key));
    }
    return coded;
}

TEST(VideoCodecs, PatternSurvivesEachCodecWithPacketsReversed) {
    for (const char* name : {"VP8", "H264", "H263-1998"}) {
        SCOPED_TRACE(name);
        const VideoCodec* codec = FindVideoCodec(name);
        ASSERT_TRUE(codec);
        auto encoder = codec->makeEncoder(640, 480, 15, 1500);
        auto decoder = codec->makeDecoder();
        ASSERT_TRUE(encoder && decoder);
        VideoDepacketizer depacketizer(codec->payload);
        uint16_t seq = 65500;  // wraps
        double psnrSum = 0;
        unsigned shown = 0;
        for (unsigned n = 0; n < 30; ++n) {
            bool key = false;
            std::vector<uint8_t> coded = encoder->Encode(PatternFrame(640, 480, n), n == 20, &key);
            ASSERT_FALSE(coded.empty());
            if (n == 0 || n == 20) {
                EXPECT_TRUE(key && codec->isKeyFrame(coded.data(), coded.size())) << n;
            }
            auto payloads = codec->payload.Packetize(coded.data(), coded.size(), kMaxVideoPayload);
            ASSERT_FALSE(payloads.empty());
            if (n == 0) {
                // More than two packets in the first frame make sure the reversed order below is
                // really exercised; small delta frames might fit in one.
                EXPECT_GT(payloads.size(), 2u);
            }
            std::vector<VideoDepacketizer::Frame> out;
            // The condition tests i before lowering it, so the body sees size - 1 down to 0
            // without the unsigned index wrapping. The marker packet therefore arrives first.
            for (size_t i = payloads.size(); i-- > 0;) {
                EXPECT_LE(payloads[i].size(), kMaxVideoPayload);
                EXPECT_FALSE(depacketizer.Add(static_cast<uint16_t>(seq + i), i + 1 == payloads.size(),
                                              n * 6000, payloads[i].data(), payloads[i].size(), &out));
            }
            // Moved on only after the whole frame, since the reversed loop numbers each packet as
            // seq + i.
            seq = static_cast<uint16_t>(seq + payloads.size());
            // H.264 cannot tell a frame's first packet: the first frame waits for the next.
            for (const VideoDepacketizer::Frame& frame : out) {
                VideoFrame got;
                ASSERT_TRUE(decoder->Decode(frame.data.data(), frame.data.size(), &got)) << shown;
                // Checked against the count of frames delivered, not n, because one round can
                // deliver none or two. With H.264, round 0 gives nothing and round 1 gives frames
                // 0 and 1.
                ASSERT_EQ(ReadPatternNumber(got), static_cast<int>(shown));
                EXPECT_EQ(frame.timestamp, shown * 6000);
                psnrSum += FramePsnr(got, PatternFrame(640, 480, shown++));
            }
        }
        EXPECT_EQ(shown, 30u);
        EXPECT_GE(psnrSum / 30, 30);
        // The first third of a key frame goes to a fresh decoder, so no earlier picture can stand
        // in for the missing data.
        std::vector<uint8_t> cut = CodedPattern(*codec, 1)[0];
        cut.resize(cut.size() / 3);
        VideoFrame got;
        EXPECT_FALSE(codec->makeDecoder()->Decode(cut.data(), cut.size(), &got));
    }
    EXPECT_FALSE(FindVideoCodec("H263"));
    EXPECT_FALSE(FindVideoCodec("H263-1998")->makeEncoder(642, 480, 15, 500));  // not a multiple of 4
}

// A key frame and a delta frame per codec, the key frame's packets fed with one fault: it is lost
// (the loss is reported, so the receiver asks for a key frame) and the delta frame passes.
TEST(VideoCodecs, LostOrMisorderedFragmentLosesTheFrame) {
    using Packets = std::vector<std::pair<uint16_t, std::vector<uint8_t>>>;  // sequence number, payload
    struct Fault {
        const char* name;
        void (*apply)(Packets* key, size_t fragmentStart);
    };
    // The first fault leaves a gap in the sequence numbers. The second swaps payloads but not
    // numbers, so the run looks complete and only the fragment order inside the payloads reveals
    // the damage.
    const Fault faults[] = {
        {"middle fragment lost", [](Packets* p, size_t) { p->erase(p->begin() + static_cast<long>(p->size() / 2)); }},
        {"fragment start after its continuation",
         [](Packets* p, size_t at) { std::swap((*p)[at].second, (*p)[at + 1].second); }},
    };
    for (const char* name : {"VP8", "H264", "H263-1998"}) {
        const VideoCodec* codec = FindVideoCodec(name);
        ASSERT_TRUE(codec);
        const std::vector<std::vector<uint8_t>> coded = CodedPattern(*codec, 2);
        ASSERT_EQ(coded.size(), 2u);
        for (const Fault& fault : faults) {
            SCOPED_TRACE(std::string(name) + ": " + fault.name);
            Packets key;
            size_t fragmentStart = 0;  // H.264: the first FU-A start; else the frame's first packet
            for (auto& payload : codec->payload.Packetize(coded[0].data(), coded[0].size(), kMaxVideoPayload)) {
                if (name == std::string("H264") && !fragmentStart && (payload[0] & 0x1F) == 28) fragmentStart = key.size();
                key.emplace_back(static_cast<uint16_t>(key.size()), std::move(payload));
            }
            // Count and last number are taken before the fault, which may shrink the list. The
            // marker then stays on the original last packet, and the delta frame starts at the
            // number that truly follows.
            const size_t sent = key.size();
            const uint16_t last = key.back().first;
            fault.apply(&key, fragmentStart);
            VideoDepacketizer depacketizer(codec->payload);
            std::vector<VideoDepacketizer::Frame> out;
            bool loss = false;
            for (const auto& [seq, payload] : key)
                loss |= depacketizer.Add(seq, seq == last, 0, payload.data(), payload.size(), &out);
            auto delta = codec->payload.Packetize(coded[1].data(), coded[1].size(), kMaxVideoPayload);
            for (size_t i = 0; i < delta.size(); ++i)
                loss |= depacketizer.Add(static_cast<uint16_t>(sent + i), i + 1 == delta.size(), 6000,
                                         delta[i].data(), delta[i].size(), &out);
            EXPECT_TRUE(loss);
            // The delta frame is delivered although the key frame it builds on is gone: the
            // depacketizer checks packets, not references between frames.
            ASSERT_EQ(out.size(), 1u);
            EXPECT_FALSE(codec->isKeyFrame(out[0].data.data(), out[0].data.size()));
            EXPECT_EQ(depacketizer.Counts().lost, 1u);
        }
    }
}

// Counts the receiver's key-frame requests.
class KeyRequestOutlet : public PacketOutlet {
public:
    void Send(uint8_t, bool, uint32_t, std::vector<uint8_t>) override {}
    // The count changes under the same lock the waiter holds while testing it, so a request cannot
    // slip in unseen between the test and the sleep.
    void RequestKeyFrame() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_requests;
        m_changed.notify_all();
    }
    // Counts from construction, not from the call. Returns false after ten seconds, so a missing
    // request fails the test instead of hanging it.
    bool WaitForRequests(int count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_requests >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_requests = 0;
};

// The receiving pipeline per codec: a key frame is shown; a key frame the decoder refuses is
// dropped with a key-frame request, and so is the delta frame after it.
TEST(VideoCodecs, DecoderErrorDropsTheFrameAndAsksForAKeyFrame) {
    for (const char* name : {"VP8", "H264", "H263-1998"}) {
        SCOPED_TRACE(name);
        const std::vector<std::vector<uint8_t>> coded = CodedPattern(*FindVideoCodec(name), 2);
        ASSERT_EQ(coded.size(), 2u);
        std::vector<uint8_t> cut = coded[0];
        cut.resize(cut.size() / 3);
        KeyRequestOutlet outlet;
        VideoPipeline pipeline(&outlet, nullptr);
        VideoRoute route;
        route.codec = name;
        route.send = false;
        ASSERT_TRUE(pipeline.Start(route));
        pipeline.PutFrame(coded[0], false);
        pipeline.PutFrame(cut, false);
        pipeline.PutFrame(coded[1], false);
        // Waiting for the second request before Stop makes sure the delta frame has been dealt
        // with. The cut key frame accounts for one drop and one request, the delta frame for the
        // other.
        EXPECT_TRUE(outlet.WaitForRequests(2));
        pipeline.Stop();
        const VideoCounts counts = pipeline.Counts();
        EXPECT_EQ(counts.shown, 1u);
        EXPECT_EQ(counts.dropped, 2u);
        EXPECT_EQ(counts.keyRequests, 2u);
    }
}

// H.264 payload forms: parameter sets in a STAP-A before the fragmented IDR slice decode; FU-A
// fragments must run start, middle, end; payload types outside mode 1 are malformed.
TEST(H264Packets, StapAAndFragmentOrder) {
    const VideoCodec& codec = *FindVideoCodec("H264");
    const std::vector<std::vector<uint8_t>> coded = CodedPattern(codec, 2);
    const std::vector<uint8_t>& key = coded[0];
    // 24 is the STAP-A type byte. Each parameter set follows with a 16-bit length, high byte
    // first, so a 25-byte unit is preceded by 0x00 0x19.
    std::vector<uint8_t> stap{24}, rest;
    for (const auto& [unit, size] : AnnexBUnits(key.data(), key.size())) {
        const uint8_t type = unit[0] & 0x1F;
        if (type == 7 || type == 8) {
            stap.insert(stap.end(), {static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)});
            stap.insert(stap.end(), unit, unit + size);
        } else if (type == 5) {
            // AnnexBUnits yields units without start codes, so one is put back before the slice is
            // handed to Packetize.
            rest.insert(rest.end(), {0, 0, 0, 1});
            rest.insert(rest.end(), unit, unit + size);
        }
    }
    std::vector<std::vector<uint8_t>> payloads{stap};
    for (auto& p : codec.payload.Packetize(rest.data(), rest.size(), kMaxVideoPayload)) payloads.push_back(p);
    ASSERT_GT(payloads.size(), 2u);
    VideoDepacketizer depacketizer(codec.payload);
    std::vector<VideoDepacketizer::Frame> out;
    for (size_t i = 0; i < payloads.size(); ++i)
        depacketizer.Add(static_cast<uint16_t>(i), i + 1 == payloads.size(), 0, payloads[i].data(),
                         payloads[i].size(), &out);
    EXPECT_TRUE(out.empty());  // the first frame's start is known once the next frame follows
    const auto delta = codec.payload.Packetize(coded[1].data(), coded[1].size(), kMaxVideoPayload);
    for (size_t i = 0; i < delta.size(); ++i)
        depacketizer.Add(static_cast<uint16_t>(payloads.size() + i), i + 1 == delta.size(), 6000,
                         delta[i].data(), delta[i].size(), &out);
    ASSERT_EQ(out.size(), 2u);
    VideoFrame got;
    // A fresh decoder has no parameter sets of its own, so success proves that those in the STAP-A
    // were unpacked ahead of the slice.
    ASSERT_TRUE(codec.makeDecoder()->Decode(out[0].data.data(), out[0].data.size(), &got));
    EXPECT_EQ(ReadPatternNumber(got), 0);

    // A fragment start repeated without its end, and an end alone, do not join.
    const std::vector<uint8_t> startA{0x7C, 0x85, 0x88}, startB{0x7C, 0x85, 0x88}, end{0x7C, 0x45, 1};
    std::vector<uint8_t> frame;
    EXPECT_FALSE(codec.payload.Join({&startA, &startB, &end}, kMaxVideoFrame, &frame));
    EXPECT_FALSE(codec.payload.Join({&end}, kMaxVideoFrame, &frame));
    EXPECT_TRUE(codec.payload.Join({&startA, &end}, kMaxVideoFrame, &frame));
    // The unit header is rebuilt from both fragment bytes: the top three bits of 0x7C (0x60) and
    // type 5 from 0x85 give 0x65. With the start code the frame is 7 bytes, so a bound of 6
    // refuses it.
    EXPECT_EQ(frame, (std::vector<uint8_t>{0, 0, 0, 1, 0x65, 0x88, 1}));
    EXPECT_FALSE(codec.payload.Join({&startA, &end}, 6, &frame));  // over the frame bound
    EXPECT_FALSE(codec.payload.Join({&stap}, stap.size(), &frame));  // start codes outgrow it
    bool start = false;
    for (uint8_t type : {0, 25, 26, 27, 29, 30, 31}) {
        // Three bytes are sent so that the type, not a short payload, is the reason for refusal.
        // Types 25, 26, 27 and 29 belong to the interleaved mode; 0, 30 and 31 name no payload
        // form.
        const uint8_t payload[] = {type, 0x80, 0x80};
        EXPECT_FALSE(codec.payload.Inspect(payload, sizeof payload, &start)) << int{type};
    }
}

TEST(V4l2Cameras, OnlyCaptureDevicesNamedVideoNAreListed) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("lumavo-cams-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // video0 has a fitting name but is a regular file, so it must fail the device check; the other
    // two already lack the number. A missing directory likewise gives an empty list.
    for (const char* file : {"video0", "videox", "video"}) std::ofstream(dir / file) << "not a device";
    EXPECT_TRUE(CameraNames(dir.string()).empty());
    EXPECT_TRUE(CameraNames((dir / "missing").string()).empty());
    fs::remove_all(dir);
}

}  // namespace
}  // namespace sipstack::media
