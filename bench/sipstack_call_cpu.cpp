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
//
// Against baresip (BM_CallCpuAgainstBaresip, PCMU or Opus): the same whole call, audio only in
// the one codec, against two baresip 1.0 instances (Debian baresip-core, /usr/bin/baresip; the
// row is skipped without it) calling each other on 127.0.0.1 with the same WAV and codec and no
// sound device, measured the same way (their CPU less that of two that start and quit without a
// call, over the call's seconds). Rounds alternate which side goes first; the counters are
// medians over the rounds.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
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

// `audioMask` 0 is the stack's default (Opus first).
std::vector<std::string> PeerArgs(const BenchDir& dir, const std::string& name, BenchVideo video, bool fec,
                                  int audioMask = 0) {
    std::vector<std::string> args{MEDIAPEER_PATH, "--capture", "wavfile:" + dir.input, "--playback",
                                  "wavfile:" + dir.File(name + ".wav")};
    if (audioMask) args.insert(args.end(), {"--audio-mask", std::to_string(audioMask)});
    if (video)
        args.insert(args.end(), {"--camera", "pattern", "--video-size", "640x480", "--video-mask",
                                 std::to_string(video.mask)});
    if (fec) args.insert(args.end(), {"--fec", "4,2"});
    return args;
}

// CPU of two peers that start, bind and quit without a call.
CpuUse IdlePeersCpu(const BenchDir& dir, BenchVideo video, int audioMask = 0) {
    const CpuUse before = CpuOf(RUSAGE_CHILDREN);
    {
        ChildProcess a(PeerArgs(dir, "idle-a", video, false, audioMask)),
            b(PeerArgs(dir, "idle-b", video, false, audioMask));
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

// The children's CPU over `call`, which returns the call's seconds (0 when it did not connect).
CallCpu ChildrenCpuOver(const std::function<double()>& call) {
    const CpuUse before = CpuOf(RUSAGE_CHILDREN);
    CallCpu result;
    result.seconds = call();
    result.cpu = CpuOf(RUSAGE_CHILDREN) - before;
    return result;
}

// Holds a connected call for kCallSeconds, then `hangUp`; the seconds it lasted.
double HoldCall(const std::function<void()>& hangUp) {
    const auto start = Clock::now();
    std::this_thread::sleep_until(start + std::chrono::duration<double>(kCallSeconds));
    hangUp();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One call of kCallSeconds between two mediapeers; the children's CPU and the call's seconds
// (zero seconds when the call did not connect).
CallCpu WholeCall(const BenchDir& dir, BenchVideo video, bool fec, int audioMask = 0) {
    return ChildrenCpuOver([&]() -> double {
        std::vector<std::string> bArgs = PeerArgs(dir, "heard-b", video, fec, audioMask);
        bArgs.push_back("--auto-answer");
        ChildProcess b(bArgs), a(PeerArgs(dir, "heard-a", video, fec, audioMask));
        std::string port = b.WaitForPrefix("port ");
        if (port.size() < 6 || a.WaitForPrefix("port ").empty()) return 0;
        a.WriteLine("call sip:b@127.0.0.1:" + port.substr(5) + (video ? " 2" : ""));
        if (a.WaitForPrefix("event 1 EVT_CALL_CONNECTED").empty()) return 0;
        const double seconds = HoldCall([&] { a.WriteLine("hangup"); });
        b.WaitForPrefix("event 1 EVT_CALL_DISCONNECTED");
        a.Wait();
        b.Wait();
        return seconds;
    });
}

// Binds the socket `fd` to a free port on 127.0.0.1; the address it got.
sockaddr_in BindLoopback(int fd) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t size = sizeof(addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size);
    return addr;
}

// A free UDP port on 127.0.0.1 (bound and released; a peer binds it right after).
int FreeUdpPort() {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    const int port = ntohs(BindLoopback(fd).sin_port);
    close(fd);
    return port;
}

// The peer call: two baresip instances (Debian baresip-core) on 127.0.0.1 in the same codec,
// each reading the same WAV through `aufile` at 48 kHz (so PCMU is resampled by librem, as ours
// is by our resampler) and playing into an unconnected `aubridge` device (no sound device; the
// received audio is decoded and resampled into the player's buffer). The callee answers by
// itself; the caller dials and hangs up through `menu` on standard input.
struct BaresipCodec {
    const char* module;  // baresip's codec module
    const char* sdp;     // the account's audio_codecs entry
    int mediapeerMask;   // the same codec alone in our stack's mask
};

class BaresipPeer {
public:
    BaresipPeer(const BenchDir& dir, const std::string& name, BaresipCodec codec)
        : m_port(FreeUdpPort()), m_config(dir.File("baresip-" + name)) {
        fs::create_directories(m_config);
        std::FILE* config = std::fopen((m_config + "/config").c_str(), "w");
        std::fprintf(config,
                     "poll_method epoll\nsip_listen 127.0.0.1:%d\naudio_source aufile,%s\n"
                     "audio_player aubridge,%s\naudio_alert aubridge,%s\nausrc_srate 48000\n"
                     "auplay_srate 48000\nausrc_channels 1\nauplay_channels 1\n"
                     "module_path /usr/lib/baresip/modules\nmodule stdio.so\nmodule %s.so\n"
                     "module aufile.so\nmodule aubridge.so\nmodule_tmp account.so\nmodule_app menu.so\n",
                     m_port, dir.input.c_str(), name.c_str(), name.c_str(), codec.module);
        std::fclose(config);
        std::FILE* accounts = std::fopen((m_config + "/accounts").c_str(), "w");
        std::fprintf(accounts, "<sip:%s@127.0.0.1>;regint=0;answermode=auto;audio_codecs=%s\n", name.c_str(),
                     codec.sdp);
        std::fclose(accounts);
        std::fclose(std::fopen((m_config + "/contacts").c_str(), "w"));
        m_process = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/baresip", "-f", m_config, "-n", "127.0.0.1"}, true);
    }
    bool Ready() { return !m_process->WaitForPrefix("baresip is ready").empty(); }
    bool WaitFor(const std::string& text) {
        return !m_process->WaitForLine([&](const std::string& line) { return line.find(text) != std::string::npos; })
                    .empty();
    }
    void Command(const std::string& command) { m_process->WriteLine("/" + command); }
    void Quit() {
        Command("quit");
        m_process->Wait();
    }
    int Port() const { return m_port; }

private:
    int m_port;
    std::string m_config;
    std::unique_ptr<ChildProcess> m_process;
};

bool BaresipInstalled() { return fs::exists("/usr/bin/baresip"); }

// CPU of two baresip instances that start and quit without a call.
CpuUse IdleBaresipCpu(const BenchDir& dir, BaresipCodec codec) {
    const CpuUse before = CpuOf(RUSAGE_CHILDREN);
    {
        BaresipPeer a(dir, "idlea", codec), b(dir, "idleb", codec);
        a.Ready();
        b.Ready();
        a.Quit();
        b.Quit();
    }
    return CpuOf(RUSAGE_CHILDREN) - before;
}

// One call of kCallSeconds between two baresip instances, as WholeCall.
CallCpu BaresipCall(const BenchDir& dir, BaresipCodec codec) {
    return ChildrenCpuOver([&]() -> double {
        BaresipPeer b(dir, "callee", codec), a(dir, "caller", codec);
        if (!b.Ready() || !a.Ready()) return 0;
        a.Command("dial sip:callee@127.0.0.1:" + std::to_string(b.Port()));
        if (!a.WaitFor("Call established")) return 0;
        const double seconds = HoldCall([&] { a.Command("hangup"); });
        b.WaitFor("terminated");
        a.Quit();
        b.Quit();
        return seconds;
    });
}

// Datagrams on 127.0.0.1 from one socket to another, as the stack's RTP packets go.
class LoopbackLink {
public:
    LoopbackLink() {
        m_in = socket(AF_INET, SOCK_DGRAM, 0);
        m_out = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr = BindLoopback(m_in);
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

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Our whole call against two baresip instances in the same codec, rounds alternating which goes
// first. Counters: medians over the rounds of each side's CPU per call-second (ms) and of the
// rounds' ratios (ours / baresip), each side's system part and context switches per second.
// Args: 0 PCMU, 1 Opus.
void BM_CallCpuAgainstBaresip(benchmark::State& state) {
    const BaresipCodec kCodecs[] = {{"g711", "PCMU/8000/1", kAudioCodecPcmu}, {"opus", "opus/48000/2", kAudioCodecOpus}};
    const BaresipCodec codec = kCodecs[state.range(0)];
    if (!BaresipInstalled()) {
        state.SkipWithError("baresip is not installed (Debian baresip-core)");
        return;
    }
    BenchDir dir;
    std::vector<double> ours, peer, ratio, oursSys, peerSys, oursSwitches, peerSwitches;
    for (auto _ : state) {
        CpuUse oursRound, peerRound;
        auto runOurs = [&] {
            const CpuUse startup = IdlePeersCpu(dir, {}, codec.mediapeerMask);
            const CallCpu call = WholeCall(dir, {}, false, codec.mediapeerMask);
            if (call.seconds > 0) oursRound = (call.cpu - startup).Per(call.seconds);
            return call.seconds > 0;
        };
        auto runPeer = [&] {
            const CpuUse startup = IdleBaresipCpu(dir, codec);
            const CallCpu call = BaresipCall(dir, codec);
            if (call.seconds > 0) peerRound = (call.cpu - startup).Per(call.seconds);
            return call.seconds > 0;
        };
        const bool oursFirst = ours.size() % 2 == 0;
        const bool ok = oursFirst ? runOurs() && runPeer() : runPeer() && runOurs();
        if (!ok) {
            state.SkipWithError("a call did not connect");
            return;
        }
        ours.push_back(oursRound.Ms());
        peer.push_back(peerRound.Ms());
        ratio.push_back(oursRound.Ms() / peerRound.Ms());
        oursSys.push_back(oursRound.sysMs);
        peerSys.push_back(peerRound.sysMs);
        oursSwitches.push_back(oursRound.switches);
        peerSwitches.push_back(peerRound.switches);
    }
    if (ours.empty()) return;
    state.counters["ours_ms_per_s"] = Median(ours);
    state.counters["baresip_ms_per_s"] = Median(peer);
    state.counters["ratio"] = Median(ratio);
    state.counters["ours_sys_ms_per_s"] = Median(oursSys);
    state.counters["baresip_sys_ms_per_s"] = Median(peerSys);
    state.counters["ours_switches_per_s"] = Median(oursSwitches);
    state.counters["baresip_switches_per_s"] = Median(peerSwitches);
}
BENCHMARK(BM_CallCpuAgainstBaresip)->ArgName("opus")->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
