// The SIP stack's call media: mouth-to-ear on loopback from the wavfile timelines (two
// mediapeers, no device buffers), and the CPU of the codec (audio, 640x480 VP8) and FEC work
// per call-second.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>

#include "platform/sipstack/SipStack.h"
#include "platform/sipstack/re/media/AudioCodec.h"
#include "platform/sipstack/re/media/FecReceiver.h"
#include "platform/sipstack/re/media/FecSender.h"
#include "platform/sipstack/re/media/PatternCamera.h"
#include "platform/sipstack/re/media/VideoCodec.h"
#include "platform/sipstack/re/media/VideoDepacketizer.h"
#include "platform/sound/AudioDevice.h"
#include "platform/sound/WavSamples.h"
#include "platform/sound/WavWriter.h"
#include "testing/mediapeer/AudioMatch.h"
#include "testing/process/ChildProcess.h"

namespace {

namespace fs = std::filesystem;
using lumavo::doubles::ChildProcess;

// Parses the decimal number right after the first occurrence of key, so with key "first sample at
// " a line ending in "first sample at 1500" gives 1500. A missing key gives -1, but text that is
// not a number gives 0, because atoll reports no errors.
long long BenchNumberAfter(const std::string& line, const std::string& key) {
    size_t at = line.find(key);
    return at == std::string::npos ? -1 : std::atoll(line.c_str() + at + key.size());
}

// One 3 s call of tone bursts from A to B; the delay of B's recording, in ms (-1 on failure).
double MouthToEarMs(int mask, const fs::path& dir) {
    const std::vector<int16_t> said = mediapeer::ToneBursts(77, 3.0);
    const std::string input = (dir / "said.wav").string(), output = (dir / "heard.wav").string();
    sound::WavWriter writer;
    writer.Open(input, sound::kCallRate, 1);
    writer.Write(said.data(), said.size());
    // The file is closed before either peer starts, so A reads a complete WAV.
    writer.Close();
    const std::string codec = std::to_string(mask);
    // B starts first because A needs its port for the call.
    ChildProcess b({MEDIAPEER_PATH, "--auto-answer", "--audio-mask", codec, "--playback",
                    "wavfile:" + output, "--capture", "wavfile:"});
    std::string port = b.WaitForPrefix("port ");
    ChildProcess a({MEDIAPEER_PATH, "--audio-mask", codec, "--capture", "wavfile:" + input,
                    "--playback", "wavfile:" + (dir / "back.wav").string()});
    // "port " is five characters, so a usable line has at least six, and substr(5) below leaves
    // just the number.
    if (port.size() < 6 || a.WaitForPrefix("port ").empty()) return -1;
    a.WriteLine("call sip:b@127.0.0.1:" + port.substr(5));
    // These two lines carry the times at which A took its first sample and B played its first one.
    // Together they put both recordings on one clock.
    std::string capture = a.WaitForPrefix("log audio capture wavfile:" + input + " first");
    std::string playback = b.WaitForPrefix("log audio playback wavfile:" + output + " first");
    // Hanging up only after A's input has ended lets the whole 3 s go through the call.
    a.WaitForPrefix("log audio capture wavfile:" + input + " ended");
    a.WriteLine("hangup");
    b.WaitForPrefix("event 1 EVT_CALL_DISCONNECTED");
    // Both peers are waited for before the recording is loaded, since B is the one writing it.
    a.Wait();
    b.Wait();
    std::vector<int16_t> heard;
    if (capture.empty() || playback.empty() || !sound::LoadCallSamples(output, &heard)) return -1;
    const long rate = sound::kCallRate;
    // Start difference in samples, from nanoseconds; multiplying before dividing keeps the
    // fraction of a second. If B starts playing 200 ms after A starts capturing, offset is -0.2 *
    // rate, so the sound said at 0.5 s would sit at 0.3 s in B's file if the call added no delay.
    long offset = static_cast<long>((BenchNumberAfter(capture, "first sample at ") -
                                     BenchNumberAfter(playback, "first sample at ")) *
                                    rate / 1000000000LL);
    // Compares only the stretch from 0.5 s to 2 s, leaving out the start and the end of the call.
    // The same rate / 2 is added to offset in the match to account for the skipped half second.
    std::vector<int16_t> part(said.begin() + rate / 2, said.begin() + 2 * rate);
    mediapeer::AudioMatch match =
        mediapeer::MatchAudioSegments(part, heard, offset + rate / 2, 0, rate / 4, 5);
    // Samples to milliseconds: a delay of rate / 20 samples gives 50.
    return match.delay * 1000.0 / rate;
}

// Averages the delay over the calls that succeeded and reports it as a counter, -1 if none did.
// The benchmark's own time is the length of a whole call including process start, not the delay.
void BM_MouthToEar(benchmark::State& state) {
    // The process id keeps benchmark runs going on at the same time out of each other's files.
    fs::path dir = fs::temp_directory_path() / ("lumavo-bench-media-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        double ms = MouthToEarMs(static_cast<int>(state.range(0)), dir);
        if (ms >= 0) total += ms, ++runs;
    }
    state.counters["mouth_to_ear_ms"] = runs ? total / runs : -1;
    fs::remove_all(dir);
}
// Three fixed iterations, as each call lasts over 3 s of real time. Real time is used because the
// work happens in the child processes while this one mostly waits.
BENCHMARK(BM_MouthToEar)->Arg(kAudioCodecPcmu)->Arg(kAudioCodecOpus)->Iterations(3)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// Encoding and decoding one second of call audio (50 frames).
void BM_CodecSecond(benchmark::State& state, const char* name, int rate) {
    // Both codecs are made outside the loop, so their setup is not timed and any state they keep
    // carries over between iterations.
    auto encoder = sipstack::media::MakeAudioCodec(name, rate);
    auto decoder = sipstack::media::MakeAudioCodec(name, rate);
    const std::vector<int16_t> tones = mediapeer::ToneBursts(5, 1.0);
    uint8_t payload[sipstack::media::kMaxAudioPayload];
    int16_t decoded[sipstack::media::kMaxDecodedSamples];
    for (auto _ : state) {
        // Takes whole frames only; a shorter remainder at the end would be left out.
        for (size_t at = 0; at + sound::kCallFrame <= tones.size(); at += sound::kCallFrame) {
            size_t size = encoder->Encode(tones.data() + at, payload, sizeof(payload));
            benchmark::DoNotOptimize(decoder->Decode(payload, size, decoded, sizeof(decoded) / 2));
        }
    }
}
BENCHMARK_CAPTURE(BM_CodecSecond, pcmu, "PCMU", 8000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CodecSecond, opus, "opus", 48000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CodecSecond, g729, "G729", 8000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CodecSecond, speex, "speex", 8000)->Unit(benchmark::kMicrosecond);

// FEC (4, 2) on one second of 20 ms Opus-sized packets: sending, and rebuilding one loss per
// block.
void BM_FecSecond(benchmark::State& state) {
    using namespace sipstack::media;
    const FecParams params{4, 2, false};
    std::vector<std::vector<uint8_t>> packets;
    for (int i = 0; i < 50; ++i) {
        // A 12-byte RTP header and 80 bytes of payload. 0x80 is RTP version 2 with no padding,
        // extension or CSRC entries, and bytes 2 and 3 hold the sequence number, high byte first.
        std::vector<uint8_t> p(12 + 80, static_cast<uint8_t>(i));
        p[0] = 0x80;
        p[2] = static_cast<uint8_t>(i >> 8);
        p[3] = static_cast<uint8_t>(i);
        packets.push_back(p);
    }
    for (auto _ : state) {
        // Sender and receiver are new in each iteration because the same sequence numbers 0 to 49
        // are sent again.
        FecSender sender(params);
        FecReceiver receiver(params);
        for (size_t i = 0; i < packets.size(); ++i) {
            auto fec = sender.Add(packets[i].data(), packets[i].size());
            // Drops the second packet of each group of four (1, 5, 9 and so on). The sender has
            // already seen it, so its FEC still covers the loss.
            if (i % 4 != 1) receiver.AddData(packets[i].data(), packets[i].size());
            for (auto& f : fec) benchmark::DoNotOptimize(receiver.AddFec(f.data(), f.size()));
        }
    }
}
BENCHMARK(BM_FecSecond)->Unit(benchmark::kMicrosecond);

// One second of 640x480 video (15 pattern pictures) in a codec: encoding at 1.5 Mbit/s, packets
// of 1200 bytes, depacketizing and decoding.
void BM_VideoSecond(benchmark::State& state, const char* codecName) {
    using namespace sipstack::media;
    const VideoCodec* codec = FindVideoCodec(codecName);
    std::vector<VideoFrame> pictures;
    // Pictures are drawn before the loop to keep their cost out of the result.
    for (unsigned n = 0; n < 15; ++n) pictures.push_back(PatternFrame(640, 480, n));
    for (auto _ : state) {
        // A new encoder, decoder and depacketizer for each second, so every iteration codes the
        // same stream from its start, and creating them is part of the time.
        auto encoder = codec->makeEncoder(640, 480, 15, 1536);
        auto decoder = codec->makeDecoder();
        VideoDepacketizer depacketizer(codec->payload);
        uint16_t seq = 0;
        VideoFrame shown;
        for (size_t n = 0; n < pictures.size(); ++n) {
            bool key = false;
            std::vector<uint8_t> coded = encoder->Encode(pictures[n], false, &key);
            auto payloads = codec->payload.Packetize(coded.data(), coded.size(), kMaxVideoPayload);
            std::vector<VideoDepacketizer::Frame> frames;
            // The flag marks the last packet of a picture, as the RTP marker bit does. Timestamps
            // step by 6000, which is the 90 kHz video clock divided by 15 pictures per second.
            for (size_t i = 0; i < payloads.size(); ++i)
                depacketizer.Add(seq++, i + 1 == payloads.size(), static_cast<uint32_t>(n * 6000),
                                 payloads[i].data(), payloads[i].size(), &frames);
            for (auto& frame : frames)
                benchmark::DoNotOptimize(decoder->Decode(frame.data.data(), frame.data.size(), &shown));
        }
    }
}
BENCHMARK_CAPTURE(BM_VideoSecond, VP8, "VP8")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VideoSecond, H264, "H264")->Unit(benchmark::kMillisecond);

}  // namespace
