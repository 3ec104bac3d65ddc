// Two mediapeers on loopback: A says seeded tone bursts from a WAV file, B records what it
// plays; B's recording matches A's input within 150 ms, per audio codec. Datagrams from other
// addresses are dropped and counted.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "platform/sipstack/SipStack.h"
#include "platform/sound/WavSamples.h"
#include "platform/sound/WavWriter.h"
#include "testing/mediapeer/AudioMatch.h"
#include "testing/process/ChildProcess.h"

namespace sipstack {
namespace {

namespace fs = std::filesystem;
using lumavo::doubles::ChildProcess;

constexpr long kRate = 48000;

// The number after `key` in a line ("... first sample at 123 ns", "foreign=4").
long long NumberAfter(const std::string& line, const std::string& key) {
    size_t at = line.find(key);
    return at == std::string::npos ? -1 : std::atoll(line.c_str() + at + key.size());
}

class MediaLoopbackTest : public testing::Test {
protected:
    MediaLoopbackTest() {
        m_dir = fs::temp_directory_path() /
                ("lumavo-media-" + std::to_string(::getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    ~MediaLoopbackTest() override { fs::remove_all(m_dir); }

    std::string PathOf(const std::string& name) { return (m_dir / name).string(); }

    static std::unique_ptr<ChildProcess> Peer(std::vector<std::string> args) {
        args.insert(args.begin(), MEDIAPEER_PATH);
        return std::make_unique<ChildProcess>(args);
    }
    static void Say(ChildProcess& peer, const std::string& line) {
        peer.WriteInput(line + "\n");
    }

    fs::path m_dir;
};

TEST_F(MediaLoopbackTest, ToneBurstsReachThePeerWithinTheDelayBound) {
    struct Row {
        const char* name;
        int mask;
        double bound;
    };
    const std::vector<Row> rows = {
        {"PCMU", kAudioCodecPcmu, 0.9},
        {"PCMA", kAudioCodecPcma, 0.9},
        {"Opus", kAudioCodecOpus, 0.8},
    };
    const std::vector<int16_t> said = mediapeer::ToneBursts(34, 3.0);
    const std::string input = PathOf("said.wav");
    {
        sound::WavWriter writer;
        ASSERT_TRUE(writer.Open(input, kRate, 1));
        writer.Write(said.data(), said.size());
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string output = PathOf(std::string("heard-") + row.name + ".wav");
        const std::string mask = std::to_string(row.mask);
        auto b = Peer({"--auto-answer", "--audio-mask", mask, "--playback", "wavfile:" + output,
                       "--capture", "wavfile:"});
        std::string port = b->WaitForPrefix("port ");
        ASSERT_FALSE(port.empty());
        auto a = Peer({"--audio-mask", mask, "--capture", "wavfile:" + input, "--playback", "null"});
        ASSERT_FALSE(a->WaitForPrefix("port ").empty());
        Say(*a, "call sip:b@127.0.0.1:" + port.substr(5));
        std::string capture = a->WaitForPrefix("log audio capture wavfile:" + input + " first");
        std::string playback = b->WaitForPrefix("log audio playback wavfile:" + output + " first");
        ASSERT_FALSE(capture.empty());
        ASSERT_FALSE(playback.empty());
        ASSERT_FALSE(a->WaitForPrefix("log audio capture wavfile:" + input + " ended").empty());
        Say(*a, "hangup");
        ASSERT_FALSE(b->WaitForPrefix("event 1 EVT_CALL_DISCONNECTED").empty());
        EXPECT_EQ(a->Wait(), 0);
        EXPECT_EQ(b->Wait(), 0);

        std::vector<int16_t> heard;
        ASSERT_TRUE(sound::LoadCallSamples(output, &heard));
        // Where A's sample 0 would sit in B's recording with no delay at all.
        long offset = static_cast<long>((NumberAfter(capture, "first sample at ") -
                                         NumberAfter(playback, "first sample at ")) *
                                        kRate / 1000000000LL);
        std::vector<int16_t> part(said.begin() + kRate / 2, said.begin() + 2 * kRate);
        mediapeer::AudioMatch match =
            mediapeer::MatchAudio(part, heard, offset + kRate / 2, 0, kRate * 150 / 1000);
        EXPECT_GT(match.correlation, row.bound) << "delay " << match.delay * 1000 / kRate << " ms";
        RecordProperty(std::string("delay_ms_") + row.name, static_cast<int>(match.delay * 1000 / kRate));
    }
}

TEST_F(MediaLoopbackTest, DatagramsFromOtherAddressesAreDroppedAndCounted) {
    auto b = Peer({"--auto-answer", "--playback", "null", "--capture", "wavfile:"});
    std::string port = b->WaitForPrefix("port ");
    auto a = Peer({"--playback", "null", "--capture", "wavfile:"});
    ASSERT_FALSE(a->WaitForPrefix("port ").empty());
    Say(*a, "call sip:b@127.0.0.1:" + port.substr(5));
    ASSERT_FALSE(b->WaitForPrefix("event 1 EVT_CALL_CONNECTED").empty());
    Say(*b, "counters");
    std::string counters = b->WaitForPrefix("counters ");
    long long rtp = NumberAfter(counters, "rtp=");
    ASSERT_GT(rtp, 0);

    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const uint8_t fake[12] = {0x80, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 9};
    for (int i = 0; i < 6; ++i) {
        to.sin_port = htons(static_cast<uint16_t>(rtp + (i % 2)));
        sendto(fd, fake, sizeof(fake), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    }
    close(fd);
    long long foreign = 0;
    for (int poll = 0; poll < 100 && foreign < 6; ++poll) {  // until B has read them
        Say(*b, "counters");
        foreign = NumberAfter(b->WaitForPrefix("counters "), "foreign=");
    }
    EXPECT_EQ(foreign, 6);
    Say(*a, "hangup");
    EXPECT_EQ(a->Wait(), 0);
    EXPECT_EQ(b->Wait(), 0);
}

}  // namespace
}  // namespace sipstack
