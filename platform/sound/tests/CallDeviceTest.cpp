// Call audio devices: the wavfile pair on its clock, conversion of other WAV formats, and ALSA
// names that fail giving silence.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/sound/AudioDevice.h"
#include "platform/sound/WavSamples.h"
#include "platform/sound/tests/WavFixtures.h"

namespace sound::test {
namespace {

namespace fs = std::filesystem;

// Gives each test a directory of its own, named by process and test, so that parallel runs do not
// touch each other's files.
class CallDeviceTest : public testing::Test {
protected:
    CallDeviceTest() {
        m_dir = fs::temp_directory_path() /
                ("lumavo-calldev-" + std::to_string(::getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    // Runs after the test body, whose devices are local and therefore already closed.
    ~CallDeviceTest() override { fs::remove_all(m_dir); }
    std::string PathOf(const std::string& name) { return (m_dir / name).string(); }

    fs::path m_dir;
};

TEST_F(CallDeviceTest, WavFilePlaybackWritesEverySampleAndCaptureReadsThemOnTheClock) {
    std::vector<int16_t> ramp(5 * kCallFrame);
    // The values climb by 7 from -12000 to 21593, within 16 bits and without repeats, so a lost,
    // doubled or shifted sample shows up in the comparison.
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i * 7 - 12000);
    const std::string file = "wavfile:" + PathOf("out.wav");
    {
        // The inner scope matters: destroying the playback writes the real sizes into the header.
        // Before that the data size may still read 0, which ReadWav refuses, and the capture would
        // give only silence.
        auto playback = OpenPlayback(file);
        for (size_t f = 0; f < 5; ++f) playback->Write(ramp.data() + f * kCallFrame, kCallFrame);
        EXPECT_GT(playback->FirstSampleTime(), 0);
    }
    auto capture = OpenCapture(file);
    // Two frames more than were written, to read past the end of the file.
    std::vector<int16_t> read(7 * kCallFrame);
    auto start = std::chrono::steady_clock::now();
    for (size_t f = 0; f < 7; ++f) capture->Read(read.data() + f * kCallFrame, kCallFrame);
    auto took = std::chrono::steady_clock::now() - start;
    // Only a lower bound is checked, as a busy machine can make the reads take longer but not
    // shorter.
    EXPECT_GE(took, std::chrono::milliseconds(120));  // six frames of 20 ms after the first
    EXPECT_TRUE(std::equal(ramp.begin(), ramp.end(), read.begin()));
    EXPECT_TRUE(std::all_of(read.begin() + static_cast<long>(ramp.size()), read.end(),
                            [](int16_t s) { return s == 0; }));  // silence after the file
    EXPECT_GT(capture->FirstSampleTime(), 0);
}

TEST_F(CallDeviceTest, OtherWavFormatsBecomeMonoAtTheCallRate) {
    std::vector<uint8_t> stereo8k;
    for (int i = 0; i < 800; ++i) {  // 100 ms of a constant 1000 / 3000 pair
        PutLe(&stereo8k, 1000, 2);
        PutLe(&stereo8k, 3000, 2);
    }
    std::vector<uint8_t> wav = MakeWav(2, 8000, 16, stereo8k);
    std::vector<int16_t> samples;
    ASSERT_TRUE(DecodeCallSamples(wav.data(), wav.size(), &samples));
    // 800 frames at 8000 Hz last 100 ms, which is 4800 samples at 48000 Hz.
    ASSERT_EQ(samples.size(), 4800u);
    // The channels average to (1000 + 3000) / 2 = 2000, and as the signal is constant,
    // interpolation has equal neighbours to work with.
    EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](int16_t s) { return s == 2000; }));
    // Seven bytes are fewer than the 12 of a RIFF header, so the reader refuses them before
    // looking at any chunk.
    std::vector<uint8_t> junk = {'R', 'I', 'F', 'F', 1, 2, 3};
    EXPECT_FALSE(DecodeCallSamples(junk.data(), junk.size(), &samples));
}

TEST_F(CallDeviceTest, FailingDevicesGiveSilenceOnTheClock) {
    // One name that ALSA does not know, and one file in a directory that does not exist.
    for (const std::string name : {"no-such-alsa-device", "wavfile:/no/such/dir/in.wav"}) {
        SCOPED_TRACE(name);
        auto capture = OpenCapture(name);
        // Filled with ones so that a Read which left the buffer alone would fail the check for
        // zeros.
        std::vector<int16_t> frame(kCallFrame, 1);
        auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < 3; ++f) capture->Read(frame.data(), frame.size());
        // The first of the three reads returns at once and the other two wait 20 ms each.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
        EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](int16_t s) { return s == 0; }));
        auto playback = OpenPlayback(name);
        // Nothing to compare here: the writes just have to return without a device behind them.
        for (int f = 0; f < 2; ++f) playback->Write(frame.data(), frame.size());
    }
}

TEST_F(CallDeviceTest, AlsaPlaybackReachesTheDevice) {
    const std::string raw = PathOf("alsa.raw");
    {
        // ALSA's file plugin stores the samples it is given, which makes the output visible
        // without a sound card. The scope closes the device before the size is read.
        auto playback = OpenPlayback("file:FILE=" + raw + ",FORMAT=raw");
        std::vector<int16_t> frame(kCallFrame, 1234);
        for (int f = 0; f < 3; ++f) playback->Write(frame.data(), frame.size());
    }
    std::error_code ec;
    // Three frames of two-byte samples; with 960 samples a frame that is 5760 bytes.
    EXPECT_GE(fs::file_size(raw, ec), 3 * kCallFrame * 2);
}

}  // namespace
}  // namespace sound::test
