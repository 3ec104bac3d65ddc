// The media threads of the stack in this process against a mediapeer: a hang-up and
// uninit_zrphone while media flows end them cleanly (also under TSan), and the file functions
// called inside the 4103 callback run inline. A video call's sinks: unregistering waits for a
// running OnFrame, and no picture reaches a sink after the call's 4103; one window for both gets
// the remote pictures only (the preview drawn inside them). Video ended during a call stops
// before update_media returns and starts again when the far side accepts it anew.
#include <gtest/gtest.h>

#include <unistd.h>

#include <condition_variable>
#include <cstdarg>
#include <filesystem>

#include "platform/sipstack/SipStack.h"
#include "platform/sipstack/VideoSink.h"
#include "platform/sipstack/tests/KeptMediaSettings.h"
#include "platform/sound/WavWriter.h"
#include "testing/mediapeer/AudioMatch.h"
#include "testing/process/ChildProcess.h"

namespace sipstack {
namespace {

namespace fs = std::filesystem;
using lumavo::doubles::ChildProcess;

class StackRecord {
public:
    static StackRecord& Instance() {
        static StackRecord* record = new StackRecord();
        return *record;
    }
    void Add(const std::string& line) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(line);
        m_cv.notify_all();
    }
    bool WaitFor(const std::string& prefix) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(20), [&] {
            for (const std::string& line : m_lines)
                if (line.rfind(prefix, 0) == 0) return true;
            return false;
        });
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::string> m_lines;
};

std::atomic<bool> g_callEnded{false};

void RecordThreadEvent(int handle, int event, int reason, const char*) {
    if (event == EVT_CALL_DISCONNECTED) {
        g_callEnded.store(true);
        // Inline on the event thread: neither blocks; the call is gone.
        int stop = stop_play_file(handle);
        int playing = is_playing_file(handle);
        StackRecord::Instance().Add("stopped " + std::to_string(stop) + " " + std::to_string(playing));
    }
    StackRecord::Instance().Add("event " + std::to_string(event) + " " + std::to_string(reason));
}

void RecordThreadLog(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    StackRecord::Instance().Add(std::string("log ") + text);
}

class MediaThreadsTest : public testing::Test {
protected:
    MediaThreadsTest() {
        m_dir = fs::temp_directory_path() /
                ("lumavo-mthreads-" + std::to_string(::getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
        m_said = (m_dir / "said.wav").string();
        sound::WavWriter writer;
        writer.Open(m_said, 48000, 1);
        std::vector<int16_t> tones = mediapeer::ToneBursts(3, 2.0);
        writer.Write(tones.data(), tones.size());
        writer.Close();

        StackRecord::Instance().Clear();
        g_callEnded.store(false);
        set_send_message_cb(RecordThreadEvent);
        set_log_cb(nullptr, nullptr, RecordThreadLog, nullptr);
        AudioSettings audio{};
        std::snprintf(audio.szCapture, sizeof(audio.szCapture), "wavfile:%s", m_said.c_str());
        std::snprintf(audio.szPlayback, sizeof(audio.szPlayback), "wavfile:%s",
                      (m_dir / "heard.wav").string().c_str());
        set_audio_settings(&audio);
        set_audio_codec(kAudioCodecPcmu);
        EXPECT_EQ(init_zrphone(), 0);
        set_local_addr("127.0.0.1", 0);
        EXPECT_EQ(start_zrphone(), 0);
        m_peer = std::make_unique<ChildProcess>(std::vector<std::string>{
            MEDIAPEER_PATH, "--auto-answer", "--camera", "pattern", "--video-size", "320x240", "--capture", "wavfile:" + m_said, "--playback",
            "wavfile:" + (m_dir / "peer.wav").string()});
        m_port = m_peer->WaitForPrefix("port ").substr(5);
    }
    ~MediaThreadsTest() override {
        uninit_zrphone();
        set_log_cb(nullptr, nullptr, nullptr, nullptr);
        m_peer->Wait();
        fs::remove_all(m_dir);
    }

    int CallWithMedia() {
        int handle = make_call(("sip:b@127.0.0.1:" + m_port).c_str(), 0);
        EXPECT_GE(handle, 1);
        EXPECT_TRUE(StackRecord::Instance().WaitFor("event " + std::to_string(EVT_CALL_CONNECTED)));
        EXPECT_TRUE(StackRecord::Instance().WaitFor("log audio playback"));
        EXPECT_TRUE(StackRecord::Instance().WaitFor("log audio capture"));
        return handle;
    }

    re::KeptMediaSettings m_kept;  // ends last, after uninit
    fs::path m_dir;
    std::string m_said, m_port;
    std::unique_ptr<ChildProcess> m_peer;
};

TEST_F(MediaThreadsTest, HangUpDuringMediaWithAFilePlaying) {
    int handle = CallWithMedia();
    EXPECT_EQ(start_play_file(handle, m_said.c_str()), 0);
    EXPECT_EQ(is_playing_file(handle), 1);
    EXPECT_EQ(hangup_call(handle), 0);
    EXPECT_TRUE(StackRecord::Instance().WaitFor("stopped -1 0"));
    EXPECT_EQ(start_play_file(handle, m_said.c_str()), -1);
    EXPECT_EQ(send_dtmf(handle, "1"), -1);
}

TEST_F(MediaThreadsTest, UninitDuringMedia) {
    CallWithMedia();
    EXPECT_EQ(uninit_zrphone(), 0);
}

// Counts pictures; flags one that runs while `quiet` is set (after its unregistering returned,
// or while the call's video is off) or after the 4103.
class CountingSink : public IVideoSink {
public:
    void OnFrame(const uint8_t* i420, int width, int height) override {
        EXPECT_TRUE(i420 && width == 320 && height == 240);
        if (quiet.load() || g_callEnded.load()) ++late;
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_frames;
        m_cv.notify_all();
    }
    bool WaitForFrames(int count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(20), [&] { return m_frames >= count; });
    }
    int Frames() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames;
    }
    std::atomic<bool> quiet{false};
    std::atomic<int> late{0};

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_frames = 0;
};

// The video settings of these tests: the pattern in 320x240, remote pictures to window 7 and
// the mirrored preview to window 8.
VideoSettings PatternVideo() {
    VideoSettings video{};
    std::snprintf(video.szCamera, sizeof(video.szCamera), "pattern");
    video.bPreview = 1;
    video.bMirror = 1;
    video.nWindow1 = 7;
    video.nWindow2 = 8;
    video.nWidth = 320;
    video.nHeight = 240;
    return video;
}

TEST_F(MediaThreadsTest, VideoSinksUnregisterDuringFramesAndGetNothingAfterTheEnd) {
    VideoSettings video = PatternVideo();
    set_video_settings(&video);
    set_vedio_codec(kVideoCodecVp8);
    set_remote_video_open(1);
    set_local_video_open(1);
    CountingSink remote, preview, other;
    EXPECT_EQ(SetVideoSink(0, &other), -1);
    SetVideoSink(7, &remote);
    SetVideoSink(8, &preview);
    SetVideoSink(9, &other);  // no window of the call: gets nothing

    int handle = make_call(("sip:b@127.0.0.1:" + m_port).c_str(), 2);
    ASSERT_GE(handle, 1);
    EXPECT_TRUE(remote.WaitForFrames(5));
    EXPECT_TRUE(preview.WaitForFrames(5));
    SetVideoSink(8, nullptr);
    preview.quiet.store(true);
    EXPECT_EQ(hangup_call(handle), 0);
    EXPECT_TRUE(StackRecord::Instance().WaitFor("event " + std::to_string(EVT_CALL_DISCONNECTED)));
    SetVideoSink(7, nullptr);
    SetVideoSink(9, nullptr);
    EXPECT_EQ(remote.late.load(), 0);
    EXPECT_EQ(preview.late.load(), 0);
    EXPECT_EQ(other.Frames(), 0);
}

TEST_F(MediaThreadsTest, VideoEndedDuringACallStopsAtOnceAndStartsAgain) {
    VideoSettings video = PatternVideo();
    set_video_settings(&video);
    set_vedio_codec(kVideoCodecVp8);
    set_remote_video_open(1);
    set_local_video_open(1);
    CountingSink remote;
    SetVideoSink(7, &remote);
    const int handle = CallWithMedia();  // audio only
    const std::string answered = "log call " + std::to_string(handle) + ": re-INVITE answered";
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        remote.quiet.store(false);
        StackRecord::Instance().Clear();
        ASSERT_EQ(update_media(handle, 2), 0);
        EXPECT_FALSE(m_peer->WaitForPrefix("event 1 EVT_CALL_4117 2").empty());
        m_peer->WriteLine("accept-update");
        EXPECT_TRUE(StackRecord::Instance().WaitFor("event " + std::to_string(EVT_CALL_4119) + " 0"));
        EXPECT_TRUE(remote.WaitForFrames(remote.Frames() + 5));
        StackRecord::Instance().Clear();
        EXPECT_EQ(update_media(handle, 0), 0);
        remote.quiet.store(true);  // the video threads have ended
        EXPECT_TRUE(StackRecord::Instance().WaitFor(answered));
    }
    EXPECT_EQ(hangup_call(handle), 0);
    EXPECT_TRUE(StackRecord::Instance().WaitFor("event " + std::to_string(EVT_CALL_DISCONNECTED)));
    SetVideoSink(7, nullptr);
    EXPECT_EQ(remote.late.load(), 0);
}

TEST_F(MediaThreadsTest, OneWindowGetsThePreviewInsideTheRemotePictures) {
    VideoSettings video = PatternVideo();
    video.nWindow2 = video.nWindow1;
    video.nPreviewCorner = 3;
    video.nWidth = 160;  // our preview's size; the peer sends 320x240
    video.nHeight = 120;
    set_video_settings(&video);
    set_vedio_codec(kVideoCodecVp8);
    set_remote_video_open(1);
    set_local_video_open(1);
    CountingSink window;  // takes 320x240 pictures only: the peer's, never our preview whole
    SetVideoSink(7, &window);
    int handle = make_call(("sip:b@127.0.0.1:" + m_port).c_str(), 2);
    ASSERT_GE(handle, 1);
    EXPECT_TRUE(window.WaitForFrames(5));
    EXPECT_EQ(hangup_call(handle), 0);
    EXPECT_TRUE(StackRecord::Instance().WaitFor("event " + std::to_string(EVT_CALL_DISCONNECTED)));
    SetVideoSink(7, nullptr);
}

}  // namespace
}  // namespace sipstack
