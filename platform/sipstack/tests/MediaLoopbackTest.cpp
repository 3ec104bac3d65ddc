// Two mediapeers on loopback: A says seeded tone bursts from a WAV file, B records what it
// plays; B's recording matches A's input within 150 ms, per audio codec. With each codec A sends
// the 640x480 pattern camera in VP8: B shows at least 90 % of the frames, at a mean PSNR of at
// least 30 dB; the same in H.264 and H.263. Datagrams from other addresses are dropped and
// counted.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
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
    std::string WriteSaid(const std::vector<int16_t>& said) {
        const std::string path = PathOf("said.wav");
        sound::WavWriter writer;
        EXPECT_TRUE(writer.Open(path, kRate, 1));
        writer.Write(said.data(), said.size());
        return path;
    }

public:
    static std::unique_ptr<ChildProcess> Peer(std::vector<std::string> args) {
        args.insert(args.begin(), MEDIAPEER_PATH);
        return std::make_unique<ChildProcess>(args);
    }
    // A line with this prefix, also when an earlier wait has already read past it.
    static std::string Seen(ChildProcess& peer, const std::string& prefix) {
        for (const std::string& line : peer.Lines())
            if (line.rfind(prefix, 0) == 0) return line;
        return peer.WaitForPrefix(prefix);
    }
    static void Say(ChildProcess& peer, const std::string& line) {
        peer.WriteLine(line);
    }

protected:
    fs::path m_dir;
};

// A peer's lines read in order from where the cursor was made: Next finds the next line with a
// prefix, also when an earlier wait has already read past it.
class LineCursor {
public:
    explicit LineCursor(ChildProcess& peer) : m_peer(peer), m_at(peer.Lines().size()) {}
    std::string Next(const std::string& prefix) {
        auto match = [&](const std::string& line) { return line.rfind(prefix, 0) == 0; };
        while (true) {
            const std::vector<std::string>& lines = m_peer.Lines();
            for (; m_at < lines.size(); ++m_at)
                if (match(lines[m_at])) return lines[m_at++];
            if (m_peer.WaitForLine(match).empty()) return "";
        }
    }
    // The mean PSNR of the next `count` pictures shown; one that does not read as the pattern
    // or does not come counts 0.
    double NextFramesPsnr(int count) {
        double sum = 0;
        for (int i = 0; i < count; ++i) {
            int number = -1;
            double psnr = 0;
            if (std::sscanf(Next("frame ").c_str(), "frame %d psnr %lf", &number, &psnr) == 2 && number >= 0)
                sum += psnr;
        }
        return sum / count;
    }

private:
    ChildProcess& m_peer;
    size_t m_at;
};

// One call from A (saying `input`) to B (recording to `output`) until A's file ended.
struct CallResult {
    std::vector<int16_t> heard;
    long offset = 0;          // where A's sample 0 would sit in B's recording with no delay
    std::string bCounters;    // B's media counters before the hang-up
    std::string aCounters;
    std::string bVideoInfo;   // B's get_media_info query 1
    std::vector<std::string> bLines;
};

// B's video: frames shown, those that read as the pattern, and their mean PSNR.
struct VideoSeen {
    int frames = 0, readable = 0;
    double meanPsnr = 0;
};

VideoSeen SeenVideo(const std::vector<std::string>& lines) {
    VideoSeen seen;
    double sum = 0;
    for (const std::string& line : lines) {
        int number = -1;
        double psnr = 0;
        if (std::sscanf(line.c_str(), "frame %d psnr %lf", &number, &psnr) != 2) continue;
        ++seen.frames;
        if (number < 0) continue;
        ++seen.readable;
        sum += psnr;
    }
    if (seen.readable) seen.meanPsnr = sum / seen.readable;
    return seen;
}

CallResult RunCall(const std::string& input, const std::string& output,
                   std::vector<std::string> aArgs, std::vector<std::string> bArgs) {
    CallResult result;
    bArgs.insert(bArgs.end(), {"--auto-answer", "--playback", "wavfile:" + output, "--capture",
                               "wavfile:"});
    aArgs.insert(aArgs.end(), {"--capture", "wavfile:" + input, "--playback",
                               "wavfile:" + output + ".back.wav"});
    auto b = MediaLoopbackTest::Peer(bArgs);
    std::string port = b->WaitForPrefix("port ");
    EXPECT_FALSE(port.empty());
    auto a = MediaLoopbackTest::Peer(aArgs);
    EXPECT_FALSE(a->WaitForPrefix("port ").empty());
    const bool video = std::find(aArgs.begin(), aArgs.end(), "--camera") != aArgs.end();
    MediaLoopbackTest::Say(*a, "call sip:b@127.0.0.1:" + port.substr(5) + (video ? " 2" : ""));
    std::string capture = a->WaitForPrefix("log audio capture wavfile:" + input + " first");
    std::string playback = b->WaitForPrefix("log audio playback wavfile:" + output + " first");
    EXPECT_FALSE(capture.empty());
    EXPECT_FALSE(playback.empty());
    EXPECT_FALSE(a->WaitForPrefix("log audio capture wavfile:" + input + " ended").empty());
    MediaLoopbackTest::Say(*b, "counters");
    result.bCounters = b->WaitForPrefix("counters ");
    MediaLoopbackTest::Say(*a, "counters");
    result.aCounters = a->WaitForPrefix("counters ");
    MediaLoopbackTest::Say(*b, "info 1");
    result.bVideoInfo = b->WaitForPrefix("info ");
    MediaLoopbackTest::Say(*a, "hangup");
    EXPECT_FALSE(b->WaitForPrefix("event 1 EVT_CALL_DISCONNECTED").empty());
    EXPECT_EQ(a->Wait(), 0);
    EXPECT_EQ(b->Wait(), 0);
    result.bLines = b->Lines();
    EXPECT_TRUE(sound::LoadCallSamples(output, &result.heard));
    result.offset = static_cast<long>((NumberAfter(capture, "first sample at ") -
                                       NumberAfter(playback, "first sample at ")) *
                                      kRate / 1000000000LL);
    return result;
}

// The best match of `said` from 0.5 s to 2 s in what B heard, within 150 ms of delay.
mediapeer::AudioMatch MatchSaid(const std::vector<int16_t>& said, const CallResult& call) {
    std::vector<int16_t> part(said.begin() + kRate / 2, said.begin() + 2 * kRate);
    return mediapeer::MatchAudioSegments(part, call.heard, call.offset + kRate / 2, 0,
                                         kRate * 150 / 1000, 5);
}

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
        {"G.729", kAudioCodecG729, 0.8},
        {"Speex", kAudioCodecSpeex, 0.7},
    };
    const std::vector<int16_t> said = mediapeer::ToneBursts(34, 3.0);
    const std::string input = WriteSaid(said);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string mask = std::to_string(row.mask);
        CallResult call = RunCall(input, PathOf(std::string("heard-") + row.name + ".wav"),
                                  {"--audio-mask", mask, "--camera", "pattern"}, {"--audio-mask", mask});
        mediapeer::AudioMatch match = MatchSaid(said, call);
        EXPECT_GT(match.correlation, row.bound) << "delay " << match.delay * 1000 / kRate << " ms";
        const long long sent = NumberAfter(call.aCounters, "vsent=");
        const VideoSeen seen = SeenVideo(call.bLines);
        EXPECT_GE(sent, 40) << call.aCounters;
        EXPECT_GE(seen.readable * 10, sent * 9) << call.bCounters;
        EXPECT_GE(seen.meanPsnr, 30);
        EXPECT_EQ(NumberAfter(call.aCounters, "vshown="), 0);  // B has no camera: it only receives
        RecordProperty(std::string("delay_ms_") + row.name, static_cast<int>(match.delay * 1000 / kRate));
    }
}

// The pattern in each video codec, with PCMU audio; the last row's answer picks the first
// codec of A's offer that B builds.
TEST_F(MediaLoopbackTest, PatternReachesThePeerInEachVideoCodec) {
    struct Row {
        const char* name;
        int aMask, bMask;
        const char* codec;  // in B's media info
    };
    const std::vector<Row> rows = {
        {"H.264", kVideoCodecH264, kVideoCodecH264, " H264 "},
        {"H.263", kVideoCodecH263, kVideoCodecH263, " H263-1998 "},
        {"all offered, H.263 and VP8 answered", kVideoCodecH264 | kVideoCodecH263 | kVideoCodecVp8,
         kVideoCodecH263 | kVideoCodecVp8, " H263-1998 "},
    };
    const std::string input = WriteSaid(mediapeer::ToneBursts(38, 3.0));
    const std::string pcmu = std::to_string(kAudioCodecPcmu);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CallResult call = RunCall(input, PathOf("heard.wav"),
                                  {"--audio-mask", pcmu, "--video-mask", std::to_string(row.aMask),
                                   "--camera", "pattern"},
                                  {"--audio-mask", pcmu, "--video-mask", std::to_string(row.bMask)});
        const long long sent = NumberAfter(call.aCounters, "vsent=");
        const VideoSeen seen = SeenVideo(call.bLines);
        EXPECT_GE(sent, 40) << call.aCounters;
        EXPECT_GE(seen.readable * 10, sent * 9) << call.bCounters;
        EXPECT_GE(seen.meanPsnr, 30);
        EXPECT_NE(call.bVideoInfo.find(row.codec), std::string::npos) << call.bVideoInfo;
        RecordProperty(std::string("psnr_") + row.name, static_cast<int>(seen.meanPsnr));
    }
}

TEST_F(MediaLoopbackTest, FecRecoversMostOfTenPercentLoss) {
    const std::vector<int16_t> said = mediapeer::ToneBursts(35, 3.0);
    const std::string input = WriteSaid(said);
    const std::vector<std::string> pcmu = {"--audio-mask", std::to_string(kAudioCodecPcmu)};
    std::vector<std::string> lossy = pcmu;
    lossy.insert(lossy.end(), {"--loss", "10,9"});
    std::vector<std::string> withFec = pcmu;
    withFec.insert(withFec.end(), {"--fec", "4,2"});
    std::vector<std::string> lossyWithFec = lossy;
    lossyWithFec.insert(lossyWithFec.end(), {"--fec", "4,2"});

    CallResult plain = RunCall(input, PathOf("plain.wav"), pcmu, lossy);
    CallResult fec = RunCall(input, PathOf("fec.wav"), withFec, lossyWithFec);
    long long lostWithout = NumberAfter(plain.bCounters, "lost=");
    long long lostWith = NumberAfter(fec.bCounters, "lost=");
    EXPECT_GT(NumberAfter(fec.bCounters, "dropped="), 0) << fec.bCounters;
    EXPECT_GT(NumberAfter(fec.bCounters, "recovered="), 0) << fec.bCounters;
    EXPECT_GT(lostWithout, 0) << plain.bCounters;
    EXPECT_LT(lostWith * 3, lostWithout) << fec.bCounters << " / " << plain.bCounters;
    EXPECT_GT(MatchSaid(said, fec).correlation, 0.8);
}

// 10 % loss at B on VP8 video: lost frames make B ask for key frames (RTCP PLI), which A
// receives; with FEC (4, 2) B rebuilds video packets and shows more frames.
TEST_F(MediaLoopbackTest, VideoLossAsksForKeyFramesAndFecRebuildsIt) {
    const std::string input = WriteSaid(mediapeer::ToneBursts(37, 3.0));
    const std::vector<std::string> sender = {"--camera", "pattern"};
    const std::vector<std::string> lossy = {"--loss", "10,9"};
    std::vector<std::string> senderFec = sender, lossyFec = lossy;
    senderFec.insert(senderFec.end(), {"--fec", "4,2"});
    lossyFec.insert(lossyFec.end(), {"--fec", "4,2"});

    CallResult plain = RunCall(input, PathOf("plain.wav"), sender, lossy);
    CallResult fec = RunCall(input, PathOf("fec.wav"), senderFec, lossyFec);
    EXPECT_GT(NumberAfter(plain.bCounters, "pli="), 0) << plain.bCounters;
    EXPECT_GT(NumberAfter(plain.aCounters, "plirecv="), 0) << plain.aCounters;
    const VideoSeen seenPlain = SeenVideo(plain.bLines), seenFec = SeenVideo(fec.bLines);
    EXPECT_GT(NumberAfter(fec.bCounters, "vrecovered="), 0) << fec.bCounters;
    EXPECT_GT(seenFec.readable, seenPlain.readable);
    EXPECT_GE(seenFec.meanPsnr, 30);
}

TEST_F(MediaLoopbackTest, HoldDtmfFilePlayMediaInfoAndLossEventsDuringACall) {
    const std::string file = WriteSaid(mediapeer::ToneBursts(36, 1.0));
    auto b = Peer({"--auto-answer", "--playback", "wavfile:" + PathOf("b.wav"), "--capture",
                   "wavfile:", "--loss", "10,5", "--net-interval", "300"});
    std::string port = b->WaitForPrefix("port ");
    auto a = Peer({"--playback", "wavfile:" + PathOf("a.wav"), "--capture", "wavfile:"});
    ASSERT_FALSE(a->WaitForPrefix("port ").empty());
    Say(*a, "call sip:b@127.0.0.1:" + port.substr(5));
    ASSERT_FALSE(a->WaitForPrefix("event 1 EVT_CALL_CONNECTED").empty());

    Say(*a, "dtmf 1x");  // checked first: nothing is sent
    EXPECT_EQ(a->WaitForPrefix("dtmf "), "dtmf -1");
    Say(*a, "dtmf 1#*9");
    EXPECT_EQ(a->WaitForPrefix("dtmf "), "dtmf 0");
    for (const char* digit : {"49 1", "35 #", "42 *", "57 9"})
        EXPECT_EQ(b->WaitForPrefix("event 1 EVT_DTMF_RECEIVED"),
                  std::string("event 1 EVT_DTMF_RECEIVED ") + digit);

    Say(*a, "hold");
    Say(*a, "hold");  // held already: no second re-INVITE
    EXPECT_EQ(a->WaitForPrefix("hold "), "hold 0");
    EXPECT_EQ(a->WaitForPrefix("hold "), "hold 0");
    EXPECT_FALSE(b->WaitForPrefix("log call 1: held by the far side").empty());
    ASSERT_FALSE(Seen(*a, "log call 1: re-INVITE answered").empty());
    Say(*a, "resume");
    EXPECT_EQ(a->WaitForPrefix("resume "), "resume 0");
    EXPECT_FALSE(b->WaitForPrefix("log call 1: resumed by the far side").empty());

    Say(*a, "play " + file);
    Say(*a, "playing");
    Say(*a, "stop-play");
    Say(*a, "playing");
    Say(*a, "play /no/such.wav");
    EXPECT_EQ(a->WaitForPrefix("play "), "play 0");
    EXPECT_EQ(a->WaitForPrefix("playing "), "playing 1");
    EXPECT_EQ(a->WaitForPrefix("stop-play "), "stop-play 0");
    EXPECT_EQ(a->WaitForPrefix("playing "), "playing 0");
    EXPECT_EQ(a->WaitForPrefix("play "), "play -1");

    std::string status = b->WaitForLine([](const std::string& line) {
        return line.rfind("event 1 EVT_LOCAL_NET_STATUS ", 0) == 0 &&
               NumberAfter(line, "EVT_LOCAL_NET_STATUS ") > 0;
    });
    EXPECT_FALSE(status.empty());  // B's simulated loss shows in its receive loss
    Say(*b, "info 0");
    Say(*b, "info 2");
    Say(*b, "info 9");
    std::string audio = b->WaitForPrefix("info ");
    EXPECT_EQ(audio.rfind("info 0 ", 0), 0u) << audio;
    EXPECT_NE(audio.find(" opus "), std::string::npos) << audio;
    EXPECT_EQ(b->WaitForPrefix("info "), "info 0 0  0 0");  // no FEC announced
    EXPECT_EQ(b->WaitForPrefix("info "), "info -1 0  0 0");
    Say(*a, "hangup");
    EXPECT_EQ(a->Wait(), 0);
    EXPECT_EQ(b->Wait(), 0);
}

// Video added to an audio call in turn: B's user accepts, refuses or lets the update time-out
// pass; A hears the outcome in event 4119. Accepted video flows both ways until A ends it, which
// stops A's video before update_media returns. One re-INVITE at a time; a request while A holds
// the call keeps it held.
TEST_F(MediaLoopbackTest, VideoAddedDuringACallAcceptedRefusedOrTimedOut) {
    const std::vector<std::string> both = {"--camera", "pattern", "--video-size", "320x240",
                                           "--update-timeout", "1500", "--capture", "wavfile:"};
    std::vector<std::string> bArgs = both, aArgs = both;
    bArgs.insert(bArgs.end(), {"--auto-answer", "--playback", "wavfile:" + PathOf("b.wav")});
    aArgs.insert(aArgs.end(), {"--playback", "wavfile:" + PathOf("a.wav")});
    auto b = Peer(bArgs);
    std::string port = b->WaitForPrefix("port ");
    auto a = Peer(aArgs);
    ASSERT_FALSE(a->WaitForPrefix("port ").empty());
    Say(*a, "call sip:b@127.0.0.1:" + port.substr(5));  // audio only
    ASSERT_FALSE(a->WaitForPrefix("event 1 EVT_CALL_CONNECTED").empty());

    struct Row {
        const char* name;
        const char* answer;  // B's command; none: the update time-out passes
        int reason;
        bool held;  // A holds the call meanwhile
    };
    const std::vector<Row> rows = {
        {"accepted", "accept-update", 0, false},
        {"refused while held", "reject-update", 488, true},
        {"timed out", nullptr, 408, false},
        {"accepted after it was ended", "accept-update", 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LineCursor atA(*a), atB(*b);
        const size_t bFrom = b->Lines().size();
        // The log of a re-INVITE's answer may come before the command's result line.
        const std::string answered = "log call 1: re-INVITE answered";
        if (row.held) {
            LineCursor sinceHold(*a);
            Say(*a, "hold");
            EXPECT_EQ(atA.Next("hold "), "hold 0");
            EXPECT_FALSE(sinceHold.Next(answered).empty());
        }
        Say(*a, "update 2");
        Say(*a, "update 2");
        const std::string hold = row.held ? "resume" : "hold";
        Say(*a, hold);
        EXPECT_EQ(atA.Next("update "), "update 0");
        EXPECT_EQ(atA.Next("update "), "update -1");
        EXPECT_EQ(atA.Next(hold + " "), hold + " -1");
        EXPECT_EQ(atB.Next("event 1 EVT_CALL_4117"), "event 1 EVT_CALL_4117 2 ");
        const auto& bLines = b->Lines();
        EXPECT_EQ(std::count(bLines.begin() + static_cast<long>(bFrom), bLines.end(),
                             "log call 1: resumed by the far side"),
                  0);
        Say(*b, "update 2");  // B's own request waits until B has decided
        EXPECT_EQ(atB.Next("update "), "update -1");
        if (row.answer) {
            Say(*b, row.answer);
            EXPECT_EQ(atB.Next(std::string(row.answer) + " "), std::string(row.answer) + " 0");
        } else {
            EXPECT_FALSE(atB.Next("log call 1: video request timed out").empty());
        }
        EXPECT_EQ(atA.Next("event 1 EVT_CALL_4119"),
                  "event 1 EVT_CALL_4119 " + std::to_string(row.reason) + " ");
        Say(*b, "accept-update");  // decided already
        EXPECT_EQ(atB.Next("accept-update "), "accept-update -1");
        if (row.reason != 0) {
            Say(*a, "counters");
            EXPECT_EQ(atA.Next("counters ").find("vsent="), std::string::npos);  // no video runs
            if (row.held) {
                LineCursor sinceResume(*a);
                Say(*a, "resume");
                EXPECT_EQ(atA.Next("resume "), "resume 0");
                EXPECT_FALSE(atB.Next("log call 1: resumed by the far side").empty());
                EXPECT_FALSE(sinceResume.Next(answered).empty());
            }
            continue;
        }
        EXPECT_GE(atA.NextFramesPsnr(10), 30);
        EXPECT_GE(atB.NextFramesPsnr(10), 30);
        LineCursor sinceDown(*a);
        Say(*a, "update 0");
        EXPECT_FALSE(atA.Next("log call 1: video stopped").empty());
        EXPECT_EQ(atA.Next("update "), "update 0");  // after the stop
        EXPECT_FALSE(atB.Next("log call 1: video stopped").empty());
        EXPECT_FALSE(sinceDown.Next(answered).empty());
        Say(*b, "counters");
        EXPECT_EQ(atB.Next("counters ").find("vsent="), std::string::npos);
    }
    Say(*a, "update 1");
    EXPECT_EQ(a->WaitForPrefix("update "), "update -1");
    Say(*a, "hangup");
    EXPECT_EQ(a->Wait(), 0);
    EXPECT_EQ(b->Wait(), 0);
    if (HasFailure())
        for (auto [name, peer] : {std::pair{"A", a.get()}, std::pair{"B", b.get()}})
            for (const std::string& line : peer->Lines())
                if (line.rfind("frame ", 0) != 0) std::fprintf(stderr, "%s: %s\n", name, line.c_str());
}

TEST_F(MediaLoopbackTest, PortsFromTheRangeAndDatagramsFromOtherAddressesDropped) {
    auto b = Peer({"--auto-answer", "--playback", "wavfile:" + PathOf("b.wav"), "--capture", "wavfile:",
                   "--rtp", "41000,41200"});
    std::string port = b->WaitForPrefix("port ");
    auto a = Peer({"--playback", "wavfile:" + PathOf("a.wav"), "--capture", "wavfile:"});
    ASSERT_FALSE(a->WaitForPrefix("port ").empty());
    Say(*a, "call sip:b@127.0.0.1:" + port.substr(5));
    ASSERT_FALSE(b->WaitForPrefix("event 1 EVT_CALL_CONNECTED").empty());
    Say(*b, "counters");
    std::string counters = b->WaitForPrefix("counters ");
    long long rtp = NumberAfter(counters, "rtp=");
    ASSERT_GE(rtp, 41000);  // within sdk_set_rtp_cfg's range, RTCP on the next port
    ASSERT_LT(rtp, 41200);
    EXPECT_EQ(rtp % 2, 0);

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
