/*
 * Checks ReadWav on WAV files built in memory by MakeWav: a plain PCM file whose fields are read
 * back, one with an extra chunk to skip, and a table of broken files that must be refused with an
 * error text.
 */
#include <gtest/gtest.h>

#include "platform/sound/WavReader.h"
#include "platform/sound/tests/WavFixtures.h"

namespace sound::test {
namespace {

TEST(WavReader, ReadsAPcmFile) {
    std::vector<uint8_t> samples(400, 0x10);
    auto wav = MakeWav(2, 8000, 16, samples);
    WavPcm pcm;
    std::string error;
    ASSERT_TRUE(ReadWav(wav.data(), wav.size(), &pcm, &error)) << error;
    EXPECT_EQ(pcm.channels, 2);
    EXPECT_EQ(pcm.sampleRate, 8000);
    EXPECT_EQ(pcm.bitsPerSample, 16);
    // 44 is the 12-byte RIFF header, 8 + 16 bytes of format chunk and the 8-byte data chunk
    // header.
    EXPECT_EQ(pcm.dataOffset, 44u);
    EXPECT_EQ(pcm.dataSize, 400u);
}

TEST(WavReader, SkipsOtherChunksWithTheirPadding) {
    auto wav = MakeWav(1, 8000, 8, std::vector<uint8_t>(7, 1));
    // An odd-sized "LIST" chunk (padded) before "fmt ".
    std::vector<uint8_t> list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    // Offset 12 is just past the RIFF header, and the 12 inserted bytes move the data from 44 to
    // 56. The RIFF size field keeps its old value, which the reader must accept.
    wav.insert(wav.begin() + 12, list.begin(), list.end());
    WavPcm pcm;
    ASSERT_TRUE(ReadWav(wav.data(), wav.size(), &pcm, nullptr));
    EXPECT_EQ(pcm.dataOffset, 56u);
    EXPECT_EQ(pcm.dataSize, 7u);
}

TEST(WavReader, MalformedFiles) {
    std::vector<uint8_t> samples(16, 0);
    auto good = MakeWav(1, 8000, 16, samples);
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    auto patched = [&](size_t at, uint8_t value) {
        auto copy = good;
        copy[at] = value;
        return copy;
    };
    // A cut at 30 ends 10 bytes into the 16-byte format body.
    auto cut = [&](size_t size) { return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(size)); };
    // A frame of 2 channels at 32 bits is 8 bytes, so 7 bytes hold none. 0xFFFFFFF0 plus the data
    // offset 44 would wrap to 28 in 32-bit arithmetic and seem to fit.
    const std::vector<Row> rows = {
        {"empty", {}},
        {"short header", cut(11)},
        {"not RIFF", patched(0, 'X')},
        {"not WAVE", patched(8, 'X')},
        {"no chunks", cut(12)},
        {"format cut", cut(30)},
        {"data beyond the file", MakeWav(1, 8000, 16, samples, 0xFFFFFFF0)},
        {"data one byte beyond", MakeWav(1, 8000, 16, samples, 17)},
        {"not PCM", patched(20, 3)},
        {"no channels", patched(22, 0)},
        {"nine channels", patched(22, 9)},
        {"rate 0", MakeWav(1, 0, 16, samples)},
        {"12-bit", MakeWav(1, 8000, 12, samples)},
        {"less than a frame", MakeWav(2, 8000, 32, std::vector<uint8_t>(7, 0))},
        {"format chunk size 8", patched(16, 8)},
    };
    for (const Row& row : rows) {
        WavPcm pcm;
        std::string error;
        EXPECT_FALSE(ReadWav(row.bytes.data(), row.bytes.size(), &pcm, &error)) << row.name;
        EXPECT_FALSE(error.empty()) << row.name;
    }
    // A null buffer with a non-zero size is refused, here with null outputs as well.
    EXPECT_FALSE(ReadWav(nullptr, 100, nullptr, nullptr));
}

}  // namespace
}  // namespace sound::test
