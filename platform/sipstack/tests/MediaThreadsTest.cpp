// The media threads of the stack in this process against a mediapeer: a hang-up and
// uninit_zrphone while media flows end them cleanly (also under TSan), and the file functions
// called inside the 4103 callback run inline.
#include <gtest/gtest.h>

#include <unistd.h>

#include <condition_variable>
#include <cstdarg>
#include <filesystem>

#include "platform/sipstack/SipStack.h"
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

void RecordThreadEvent(int handle, int event, int reason, const char*) {
    if (event == EVT_CALL_DISCONNECTED) {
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
            MEDIAPEER_PATH, "--auto-answer", "--capture", "wavfile:" + m_said, "--playback",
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

}  // namespace
}  // namespace sipstack
