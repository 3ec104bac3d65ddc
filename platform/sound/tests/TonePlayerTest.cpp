/*
 * Plays small generated WAV files through ALSA's file and null devices, so no sound card is
 * needed. The file device records what was played, and the looping test compares those bytes with
 * the source; the refusal test checks only what PlayLoop returns.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/sound/TonePlayer.h"
#include "platform/sound/tests/WavFixtures.h"

namespace sound::test {
namespace {

namespace fs = std::filesystem;

class TonePlayerTest : public testing::Test {
protected:
    TonePlayerTest() {
        m_dir = fs::temp_directory_path() /
                ("lumavo-tone-" + std::to_string(::getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    ~TonePlayerTest() override { fs::remove_all(m_dir); }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = (m_dir / name).string();
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // when its path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
        return path;
    }
    uintmax_t SizeOf(const std::string& path) {
        std::error_code ec;
        uintmax_t size = fs::file_size(path, ec);
        // 0 stands for a file that does not exist yet, which lets the test poll before the device
        // has created it.
        return ec ? 0 : size;
    }

    fs::path m_dir;
};

TEST_F(TonePlayerTest, LoopsTheFileIntoTheFileDeviceAndStopsSynchronously) {
    std::vector<uint8_t> samples;
    // The bytes count up and wrap at 256, so the 800 end on 31. A restart continues with 0 where
    // an unbroken count would give 32, which makes the seam visible.
    for (int i = 0; i < 800; ++i) samples.push_back(static_cast<uint8_t>(i));
    std::string wav = Write("tone.wav", MakeWav(1, 8000, 16, samples));
    std::string raw = (m_dir / "out.raw").string();
    TonePlayer player("file:FILE=" + raw + ",FORMAT=raw");
    ASSERT_TRUE(player.PlayLoop(wav));
    // The null device takes samples as fast as they come: wait until the file was looped.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Three passes are 2400 bytes; the deadline keeps a player that writes nothing from hanging
    // the test.
    while (SizeOf(raw) < 3 * samples.size() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    player.Stop();
    EXPECT_FALSE(player.Playing());
    uintmax_t size = SizeOf(raw);
    ASSERT_GE(size, 3 * samples.size());
    // Stop has joined the thread and closed the device, so nothing can add to the file between the
    // two readings.
    EXPECT_EQ(SizeOf(raw), size);  // silent after Stop
    std::ifstream in(raw, std::ios::binary);
    // Room for the first two passes: the second must begin at byte 800, right behind the first,
    // with no gap or lost frame.
    std::vector<uint8_t> written(samples.size() * 2);
    in.read(reinterpret_cast<char*>(written.data()), static_cast<long>(written.size()));
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), written.begin()));
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), written.begin() + 800));
}

TEST_F(TonePlayerTest, RefusesWhatItCannotPlay) {
    std::string good = Write("good.wav", MakeWav(1, 8000, 16, std::vector<uint8_t>(64, 0)));
    // Eight bytes, fewer than the 12 of a RIFF header.
    std::string bad = Write("bad.wav", {'R', 'I', 'F', 'F', 0, 0, 0, 0});
    TonePlayer null("null");
    EXPECT_FALSE(null.PlayLoop((m_dir / "missing.wav").string()));
    EXPECT_FALSE(null.PlayLoop(bad));
    // The refusals before this must leave the player usable.
    EXPECT_TRUE(null.PlayLoop(good));
    EXPECT_TRUE(null.PlayLoop(good));  // the first loop is stopped
    null.Stop();
    // A second Stop finds no thread to join and simply returns.
    null.Stop();
    // The file is one that played above, so the refusal comes from the device name.
    TonePlayer nowhere("no_such_device_lumavo");
    EXPECT_FALSE(nowhere.PlayLoop(good));
}

}  // namespace
}  // namespace sound::test
