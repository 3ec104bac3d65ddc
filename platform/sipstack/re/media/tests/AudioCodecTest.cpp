// Audio codecs on tones (SNR after encode and decode, per codec) and the playout buffer's slots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/sipstack/re/media/AudioCodec.h"
#include "platform/sipstack/re/media/NameList.h"
#include "platform/sipstack/re/media/PlayoutBuffer.h"
#include "platform/sound/AudioDevice.h"
#include "testing/mediapeer/AudioMatch.h"

namespace sipstack::media {
namespace {

// Runs each codec frame by frame through separate encoder and decoder objects, so the payload
// bytes are all that passes between them, then compares the result with the input.
TEST(AudioCodecTest, TonesSurviveEachCodecAboveItsSnrBound) {
    struct Row {
        const char* name;
        int rate;
        double minSnrDb;
        size_t maxPayload;
    };
    const std::vector<Row> rows = {
        {"PCMU", 8000, 30, 160},
        {"PCMA", 8000, 30, 160},
        {"opus", 48000, 18, 400},
        {"G729", 8000, 6, 20},
        {"speex", 8000, 3, 80},
    };
    const std::vector<int16_t> tones = mediapeer::ToneBursts(7, 1.0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto encoder = MakeAudioCodec(row.name, row.rate);
        auto decoder = MakeAudioCodec(row.name, row.rate);
        ASSERT_TRUE(encoder && decoder);
        EXPECT_EQ(encoder->ClockRate(), row.rate);
        std::vector<int16_t> out;
        uint8_t payload[kMaxAudioPayload];
        int16_t decoded[kMaxDecodedSamples];
        for (size_t at = 0; at + sound::kCallFrame <= tones.size(); at += sound::kCallFrame) {
            size_t size = encoder->Encode(tones.data() + at, payload, sizeof(payload));
            ASSERT_GT(size, 0u);
            EXPECT_LE(size, row.maxPayload);
            size_t count = decoder->Decode(payload, size, decoded, kMaxDecodedSamples);
            // Exactly one frame must come back for each one sent, or `out` would no longer run in
            // step with `tones`.
            ASSERT_EQ(count, sound::kCallFrame);
            out.insert(out.end(), decoded, decoded + count);
        }
        std::vector<int16_t> part(tones.begin() + 4800, tones.begin() + 38400);
        mediapeer::AudioMatch match = mediapeer::MatchAudio(part, out, 4800, 0, 480);
        // The cap avoids dividing by zero on a perfect match and limits the result to about 57 dB.
        double c = std::min(match.correlation, 0.999999);
        // Treats c * c as the signal's share of the power and the rest as noise: 30 dB needs a
        // ratio of 1000, a correlation of about 0.9995.
        double snr = 10 * std::log10(c * c / (1 - c * c));
        EXPECT_GT(snr, row.minSnrDb) << "delay " << match.delay;
        EXPECT_GT(decoder->Conceal(decoded, kMaxDecodedSamples), 0u);
    }
    EXPECT_EQ(MakeAudioCodec("iLBC", 8000), nullptr);
    // A known name with another clock rate is refused too.
    EXPECT_EQ(MakeAudioCodec("PCMU", 16000), nullptr);
}

// Either outcome passes, a refusal or decoded audio, as long as the count stays within the buffer.
TEST(AudioCodecTest, CorruptPayloadsAreRefusedOrBounded) {
    auto opus = MakeAudioCodec("opus", 48000);
    int16_t decoded[kMaxDecodedSamples];
    const uint8_t junk[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x01};
    EXPECT_LE(opus->Decode(junk, sizeof(junk), decoded, kMaxDecodedSamples), kMaxDecodedSamples);
    auto pcmu = MakeAudioCodec("PCMU", 8000);
    // G.711 has one sample per byte, so this holds 4000 samples, 25 times the 160 bytes allowed
    // above.
    std::vector<uint8_t> huge(4000, 0x55);
    EXPECT_LE(pcmu->Decode(huge.data(), huge.size(), decoded, kMaxDecodedSamples), kMaxDecodedSamples);
}

// Takes `count` slots out of the buffer and writes each as its sequence number, x for a loss or -
// for anything else, followed by a space.
std::string Slots(PlayoutBuffer& buffer, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        PlayoutSlot slot = buffer.Take();
        out += slot.kind == PlayoutSlot::Packet ? std::to_string(slot.seq)
               : slot.kind == PlayoutSlot::Lost ? "x" : "-";
        out += " ";
    }
    return out;
}

TEST(PlayoutBufferTest, SlotsFollowSequenceOrderWithLossesAndRefill) {
    const uint8_t byte = 1;
    struct Row {
        const char* name;
        std::vector<uint16_t> puts;
        int takes;
        const char* slots;
    };
    const std::vector<Row> rows = {
        {"in order after the depth", {10, 11, 12}, 4, "10 11 12 - "},
        {"reordered", {11, 10, 13, 12}, 4, "10 11 12 13 "},
        {"a gap is a loss", {10, 12, 13}, 4, "10 x 12 13 "},
        {"across the wrap", {65534, 65535, 0, 1}, 4, "65534 65535 0 1 "},
        {"duplicates once", {5, 5, 6}, 3, "5 6 - "},
        {"one packet waits for the depth", {7}, 2, "- - "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PlayoutBuffer buffer(2);
        // Everything is put in before the first take, so a row shows ordering, not timing.
        for (uint16_t seq : row.puts) buffer.Put(seq, 0, &byte, 1);
        EXPECT_EQ(Slots(buffer, row.takes), row.slots);
    }
    PlayoutBuffer buffer(2);
    buffer.Put(100, 0, &byte, 1);
    buffer.Put(101, 0, &byte, 1);
    EXPECT_EQ(Slots(buffer, 1), "100 ");
    EXPECT_FALSE(buffer.Put(100, 0, &byte, 1));  // already played
    EXPECT_EQ(buffer.Counts().late, 1u);
    // In signed 16-bit arithmetic 40000 lies 25637 behind 101 (39899 - 65536), yet it must restart
    // the buffer rather than count as late; 101, still held, is not played.
    buffer.Put(40000, 0, &byte, 1);  // the sender jumped: start again there
    buffer.Put(40001, 0, &byte, 1);
    EXPECT_EQ(Slots(buffer, 2), "40000 40001 ");
}

TEST(NameListTest, NamesAreJoinedWholeWithinTheBuffer) {
    // The name with a semicolon is left out of the result, since that is the separator.
    const std::vector<std::string> names = {"default", "hw:0,0", "bad;name", "pulse"};
    struct Row {
        size_t size;
        int count;
        const char* text;
    };
    // The first name takes 8 characters with its semicolon and the second 7, so both need 16 bytes
    // with the terminator; at 15 only the first fits.
    for (const Row& row : std::vector<Row>{{64, 3, "default;hw:0,0;pulse;"},
                                           {16, 2, "default;hw:0,0;"},
                                           {15, 1, "default;"},
                                           {1, 0, ""}}) {
        char buffer[64];
        // Filled with x so that a missing terminator shows in the string comparison.
        std::memset(buffer, 'x', sizeof(buffer));
        EXPECT_EQ(JoinNames(names, buffer, row.size), row.count) << row.size;
        EXPECT_STREQ(buffer, row.text);
    }
}

}  // namespace
}  // namespace sipstack::media
