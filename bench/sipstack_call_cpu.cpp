// CPU per call-second of a whole call against a direct pipeline on the same libraries.
//
// Whole call: two mediapeers on loopback, each capturing the same WAV file and writing what it
// plays to a WAV file (with video each also sends the 640x480 pattern and checks every received
// picture, as mediapeer does); the call lasts kCallSeconds from the caller's 4101 to its hang-up.
// Its CPU is the two children's user+sys time (getrusage(RUSAGE_CHILDREN) around the run) less
// that of two peers that start and quit without a call (process start, stack set-up and exit),
// divided by the call's seconds.
//
// Direct pipeline, in this process, the same work in both directions: WAV samples -> Opus
// encoder -> RTP header -> UDP on 127.0.0.1 -> Opus decoder -> WAV writer; with video, pattern
// camera -> encoder -> payloads of 1200 bytes -> UDP -> depacketizer -> decoder -> the
// mediapeer's picture check, in the call's video codec (VP8 or H.264). It is paced in real time
// on one thread (a 20 ms audio frame and a 1/15 s picture when due) for the same seconds, so both
// sides do the work of the same media seconds at the same rhythm; its CPU is the process's time
// over the run.
//
// Counters (ms of CPU per call-second): whole, direct, their ratio; whole_fec with FEC (4, 2) on
// both peers and fec_extra, its extra cost; startup_ms, the two idle peers' CPU left out; the
// system part and the context switches per second of each side.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "platform/sipstack/SipStack.h"
#include "platform/sipstack/re/media/AudioCodec.h"
#include "platform/sipstack/re/media/PatternCamera.h"
#include "platform/sipstack/re/media/VideoCodec.h"
#include "platform/sipstack/re/media/VideoDepacketizer.h"
#include "platform/sound/AudioDevice.h"
#include "platform/sound/WavSamples.h"
#include "platform/sound/WavWriter.h"
#include "testing/mediapeer/AudioMatch.h"
#include "testing/mediapeer/PsnrSink.h"
#include "testing/process/ChildProcess.h"

namespace {

namespace fs = std::filesystem;
using lumavo::doubles::ChildProcess;
using Clock = std::chrono::steady_clock;

constexpr double kCallSeconds = 10.0;
constexpr int kWidth = 640, kHeight = 480, kFps = 15;
constexpr int kVideoKbps = kWidth * kHeight / 200;  // the rate the stack's video sender uses

// CPU time (user and system, ms) and context switches, of this process or of its reaped children.
struct CpuUse {
    double userMs = 0, sysMs = 0, switches = 0;
    double Ms() const { return userMs + sysMs; }
    CpuUse operator-(const CpuUse& o) const { return {userMs - o.userMs, sysMs - o.sysMs, switches - o.switches}; }
    CpuUse operator+(const CpuUse& o) const { return {userMs + o.userMs, sysMs + o.sysMs, switches + o.switches}; }
    CpuUse Per(double seconds) const { return {userMs / seconds, sysMs / seconds, switches / seconds}; }
};

CpuUse CpuOf(int who) {
    rusage usage{};
    getrusage(who, &usage);
    auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return {ms(usage.ru_utime), ms(usage.ru_stime), static_cast<double>(usage.ru_nvcsw + usage.ru_nivcsw)};
}

struct BenchDir {
    fs::path path = fs::temp_directory_path() / ("lumavo-bench-call-" + std::to_string(::getpid()));
    std::string input;
    BenchDir() {
        fs::create_directories(path);
        input = (path / "said.wav").string();
        const std::vector<int16_t> said = mediapeer::ToneBursts(31, kCallSeconds + 2);
        sound::WavWriter writer;
        writer.Open(input, sound::kCallRate, 1);
        writer.Write(said.data(), said.size());
    }
    ~BenchDir() { fs::remove_all(path); }
    std::string File(const std::string& name) const { return (path / name).string(); }
};

// The video of a run: none, or a codec's SDP name and the stack's mask bit for it.
struct BenchVideo {
    const char* codec = nullptr;
    int mask = 0;
    explicit operator bool() const { return codec != nullptr; }
};

std::vector<std::string> PeerArgs(const BenchDir& dir, const std::string& name, BenchVideo video, bool fec) {
    std::vector<std::string> args{MEDIAPEER_PATH, "--capture", "wavfile:" + dir.input, "--playback",
                                  "wavfile:" + dir.File(name + ".wav")};
    if (video)
        args.insert(args.end(), {"--camera", "pattern", "--video-size", "640x480", "--video-mask",
                                 std::to_string(video.mask)});
    if (fec) args.insert(args.end(), {"--fec", "4,2"});
    return args;
}

// CPU of two peers that start, bind and quit without a call.
CpuUse IdlePeersCpu(const BenchDir& dir, BenchVideo video) {
    const CpuUse before = CpuOf(RUSAGE_CHILDREN);
    {
        ChildProcess a(PeerArgs(dir, "idle-a", video, false)), b(PeerArgs(dir, "idle-b", video, false));
        a.WaitForPrefix("port ");
        b.WaitForPrefix("port ");
        a.Wait();
        b.Wait();
    }
    return CpuOf(RUSAGE_CHILDREN) - before;
}

struct CallCpu {
    CpuUse cpu;
    double seconds = 0;
};

// One call of kCallSeconds between two mediapeers; the children's CPU and the call's seconds
// (zero seconds when the call did not connect).
CallCpu WholeCall(const BenchDir& dir, BenchVideo video, bool fec) {
    CallCpu result;
    const CpuUse before = CpuOf(RUSAGE_CHILDREN);
    {
        std::vector<std::string> bArgs = PeerArgs(dir, "heard-b", video, fec);
        bArgs.push_back("--auto-answer");
        ChildProcess b(bArgs), a(PeerArgs(dir, "heard-a", video, fec));
        std::string port = b.WaitForPrefix("port ");
        if (port.size() < 6 || a.WaitForPrefix("port ").empty()) return result;
        a.WriteLine("call sip:b@127.0.0.1:" + port.substr(5) + (video ? " 2" : ""));
        if (a.WaitForPrefix("event 1 EVT_CALL_CONNECTED").empty()) return result;
        const auto start = Clock::now();
        std::this_thread::sleep_until(start + std::chrono::duration<double>(kCallSeconds));
        a.WriteLine("hangup");
        result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        b.WaitForPrefix("event 1 EVT_CALL_DISCONNECTED");
        a.Wait();
        b.Wait();
    }
    result.cpu = CpuOf(RUSAGE_CHILDREN) - before;
    return result;
}

// Datagrams on 127.0.0.1 from one socket to another, as the stack's RTP packets go.
class LoopbackLink {
public:
    LoopbackLink() {
        m_in = socket(AF_INET, SOCK_DGRAM, 0);
        m_out = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_in, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        socklen_t size = sizeof(addr);
        getsockname(m_in, reinterpret_cast<sockaddr*>(&addr), &size);
        connect(m_out, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        timeval wait{1, 0};
        setsockopt(m_in, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
        int buffer = 4 << 20;
        setsockopt(m_in, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof(buffer));
    }
    ~LoopbackLink() {
        close(m_in);
        close(m_out);
    }
    LoopbackLink(const LoopbackLink&) = delete;
    LoopbackLink& operator=(const LoopbackLink&) = delete;

    // Sends an RTP packet: a 12-byte header, then the payload.
    void Send(bool marker, uint32_t timestamp, const uint8_t* payload, size_t size) {
        uint8_t packet[12 + 1500];
        packet[0] = 0x80;
        packet[1] = static_cast<uint8_t>((marker ? 0x80 : 0) | 100);
        packet[2] = static_cast<uint8_t>(m_seq >> 8);
        packet[3] = static_cast<uint8_t>(m_seq);
        ++m_seq;
        for (int i = 0; i < 4; ++i) packet[4 + i] = static_cast<uint8_t>(timestamp >> (24 - 8 * i));
        for (int i = 0; i < 4; ++i) packet[8 + i] = 0x5a;
        std::copy(payload, payload + size, packet + 12);
        send(m_out, packet, 12 + size, 0);
    }
    struct Packet {
        uint16_t seq = 0;
        bool marker = false;
        uint32_t timestamp = 0;
        size_t size = 0;  // of the payload; 0 when nothing came
        uint8_t bytes[12 + 1500];
        const uint8_t* Payload() const { return bytes + 12; }
    };
    bool Receive(Packet* packet) {
        ssize_t got = recv(m_in, packet->bytes, sizeof(packet->bytes), 0);
        if (got < 12) return false;
        packet->seq = static_cast<uint16_t>(packet->bytes[2] << 8 | packet->bytes[3]);
        packet->marker = (packet->bytes[1] & 0x80) != 0;
        packet->timestamp = static_cast<uint32_t>(packet->bytes[4]) << 24 | packet->bytes[5] << 16 |
                            packet->bytes[6] << 8 | packet->bytes[7];
        packet->size = static_cast<size_t>(got) - 12;
        return true;
    }

private:
    int m_in = -1, m_out = -1;
    uint16_t m_seq = 0;
};

// One direction of the direct pipeline.
class DirectLane {
public:
    DirectLane(const std::string& said, const std::string& heard, BenchVideo video, std::FILE* lines)
        : m_encoder(sipstack::media::MakeAudioCodec("opus", 48000)),
          m_decoder(sipstack::media::MakeAudioCodec("opus", 48000)),
          m_sink([lines](const std::string& line) {
              std::fputs((line + "\n").c_str(), lines);
              std::fflush(lines);
          }) {
        sound::LoadCallSamples(said, &m_samples);  // as each peer's capture device reads it
        m_heard.Open(heard, sound::kCallRate, 1);
        if (video) {
            m_videoCodec = sipstack::media::FindVideoCodec(video.codec);
            m_videoEncoder = m_videoCodec->makeEncoder(kWidth, kHeight, kFps, kVideoKbps);
            m_videoDecoder = m_videoCodec->makeDecoder();
            m_depacketizer = std::make_unique<sipstack::media::VideoDepacketizer>(m_videoCodec->payload);
        }
    }

    void AudioFrame() {
        using namespace sipstack::media;
        int16_t frame[sound::kCallFrame] = {};
        if (m_at + sound::kCallFrame <= m_samples.size())
            std::copy_n(m_samples.data() + m_at, sound::kCallFrame, frame);
        m_at += sound::kCallFrame;
        uint8_t payload[kMaxAudioPayload];
        size_t size = m_encoder->Encode(frame, payload, sizeof(payload));
        m_audio.Send(false, static_cast<uint32_t>(m_at), payload, size);
        LoopbackLink::Packet packet;
        if (!m_audio.Receive(&packet)) return;
        int16_t decoded[kMaxDecodedSamples];
        size_t count = m_decoder->Decode(packet.Payload(), packet.size, decoded, kMaxDecodedSamples);
        m_heard.Write(decoded, count);
    }

    void Picture() {
        using namespace sipstack::media;
        VideoFrame picture = PatternFrame(kWidth, kHeight, m_number++);
        bool key = false;
        std::vector<uint8_t> coded = m_videoEncoder->Encode(picture, m_number == 1, &key);
        const auto timestamp = static_cast<uint32_t>(m_number * (90000 / kFps));
        std::vector<std::vector<uint8_t>> payloads =
            m_videoCodec->payload.Packetize(coded.data(), coded.size(), kMaxVideoPayload);
        for (size_t i = 0; i < payloads.size(); ++i)
            m_video.Send(i + 1 == payloads.size(), timestamp, payloads[i].data(), payloads[i].size());
        std::vector<VideoDepacketizer::Frame> frames;
        LoopbackLink::Packet packet;
        for (size_t i = 0; i < payloads.size() && m_video.Receive(&packet); ++i)
            m_depacketizer->Add(packet.seq, packet.marker, packet.timestamp, packet.Payload(), packet.size, &frames);
        for (auto& frame : frames)
            if (m_videoDecoder->Decode(frame.data.data(), frame.data.size(), &m_shown))
                m_sink.OnFrame(m_shown.data.data(), m_shown.width, m_shown.height);
    }

private:
    std::vector<int16_t> m_samples;
    size_t m_at = 0;
    std::unique_ptr<sipstack::media::AudioCodec> m_encoder, m_decoder;
    sound::WavWriter m_heard;
    LoopbackLink m_audio, m_video;
    const sipstack::media::VideoCodec* m_videoCodec = nullptr;
    std::unique_ptr<sipstack::media::VideoEncoder> m_videoEncoder;
    std::unique_ptr<sipstack::media::VideoDecoder> m_videoDecoder;
    std::unique_ptr<sipstack::media::VideoDepacketizer> m_depacketizer;
    sipstack::media::VideoFrame m_shown;
    unsigned m_number = 0;
    mediapeer::PsnrSink m_sink;
};

// kCallSeconds of both directions paced in real time; the process's CPU.
CpuUse DirectPipelineCpu(const BenchDir& dir, BenchVideo video) {
    std::FILE* lines = std::fopen("/dev/null", "w");
    const CpuUse before = CpuOf(RUSAGE_SELF);
    {
        DirectLane ab(dir.input, dir.File("direct-b.wav"), video, lines);
        DirectLane ba(dir.input, dir.File("direct-a.wav"), video, lines);
        const auto start = Clock::now();
        const auto audioStep = std::chrono::milliseconds(20);
        const auto videoStep = std::chrono::microseconds(1000000 / kFps);
        const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kCallSeconds));
        auto nextAudio = start, nextVideo = video ? start : end;
        while (std::min(nextAudio, nextVideo) < end) {
            std::this_thread::sleep_until(std::min(nextAudio, nextVideo));
            if (nextAudio <= nextVideo) {
                ab.AudioFrame();
                ba.AudioFrame();
                nextAudio += audioStep;
            } else {
                ab.Picture();
                ba.Picture();
                nextVideo += videoStep;
            }
        }
    }
    const CpuUse cpu = CpuOf(RUSAGE_SELF) - before;
    std::fclose(lines);
    return cpu;
}

// Args: 0 audio only (Opus), 1 Opus and 640x480 VP8, 2 Opus and 640x480 H.264.
void BM_CallCpu(benchmark::State& state) {
    const BenchVideo kVideos[] = {{}, {"VP8", kVideoCodecVp8}, {"H264", kVideoCodecH264}};
    const BenchVideo video = kVideos[state.range(0)];
    BenchDir dir;
    CpuUse whole, fecWhole, direct, idle;
    int runs = 0;
    for (auto _ : state) {
        const CpuUse startup = IdlePeersCpu(dir, video);
        const CallCpu plain = WholeCall(dir, video, false);
        const CallCpu withFec = WholeCall(dir, video, true);
        const CpuUse directRun = DirectPipelineCpu(dir, video);
        if (plain.seconds <= 0 || withFec.seconds <= 0) {
            state.SkipWithError("a call did not connect");
            break;
        }
        idle = idle + startup;
        whole = whole + (plain.cpu - startup).Per(plain.seconds);
        fecWhole = fecWhole + (withFec.cpu - startup).Per(withFec.seconds);
        direct = direct + directRun.Per(kCallSeconds);
        ++runs;
    }
    if (!runs) return;
    state.counters["whole_ms_per_s"] = whole.Ms() / runs;
    state.counters["direct_ms_per_s"] = direct.Ms() / runs;
    state.counters["ratio"] = whole.Ms() / direct.Ms();
    state.counters["whole_fec_ms_per_s"] = fecWhole.Ms() / runs;
    state.counters["fec_extra_ms_per_s"] = (fecWhole.Ms() - whole.Ms()) / runs;
    state.counters["startup_ms"] = idle.Ms() / runs;
    // Where the difference lies: kernel time and context switches per second.
    state.counters["whole_sys_ms_per_s"] = whole.sysMs / runs;
    state.counters["direct_sys_ms_per_s"] = direct.sysMs / runs;
    state.counters["whole_switches_per_s"] = whole.switches / runs;
    state.counters["direct_switches_per_s"] = direct.switches / runs;
}
BENCHMARK(BM_CallCpu)->ArgName("video")->Arg(0)->Arg(1)->Arg(2)->Iterations(5)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
