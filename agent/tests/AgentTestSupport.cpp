/*
 * Gives the agent's tests a private home, short waits and recorders in place of the real
 * surroundings. TestHome sets up the folder, the environment variables, the log settings and the
 * time scale once per process, before main. AgentFixture then installs the recording seams for
 * each test and takes them out again after SIP_Destruct. Callbacks from the agent end up as text
 * lines in one process-wide CallbackRecorder, which tests can read or wait on. The recorders lock
 * their lists because calls may come from several threads.
 */
#include "agent/tests/AgentTestSupport.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "agent/CCallManager.h"
#include "agent/platform/Sleeper.h"
#include "dovlog/CLogManager.h"
#include "dovlog/LogEnvironment.h"

namespace morvik::test {
namespace {

// ScopedTimeScale replaces this value for a while and its destructor puts it back.
constexpr double kTestTimeScale = 0.001;  // every agent wait of the tests

// The process id keeps test processes that run side by side from sharing one table.
std::string LevelTableName() { return "/morvik-test-" + std::to_string(getpid()); }

// Runs at process exit. The error_code form of remove_all reports a failure without throwing,
// since an exception that leaves an exit handler ends the process.
void RemoveTestHome() {
    std::error_code ignored;
    std::filesystem::remove_all(TestHome(), ignored);
    shm_unlink(LevelTableName().c_str());
}

// Sets up the home before main, so that every test of the process shares it.
const bool g_homeReady = !TestHome().empty();

// Building a std::string from a null pointer is undefined, so a null text is recorded as "(null)".
std::string CallbackText(const char* text) { return text ? text : "(null)"; }

}  // namespace

// The static's initialiser does the whole set-up on the first call; later calls just return the
// path. With LUMAVO_TEST_TMP unset and process id 4321 the folder is /tmp/morvik-4321.
std::string TestHome() {
    // The string is allocated and not freed, so RemoveTestHome can still read the path during
    // exit.
    static const std::string& home = *new std::string([] {
        const char* base = std::getenv("LUMAVO_TEST_TMP");
        std::filesystem::path path = std::filesystem::path(base ? base : "/tmp") /
                                     ("morvik-" + std::to_string(getpid()));
        // Process ids are reused, so a folder left by an earlier run is cleared first.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path / "config");
        // The variables are set before the log environment is taken, so code that reads them from
        // here on finds the test home.
        setenv("LUMAVO_HOME", path.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (path / "config").c_str(), 1);
        dovlog::LogEnvironment env = dovlog::LogEnvironment::System();
        env.levelTableName = LevelTableName();
        env.console = nullptr;
        dovlog::CLogManager::SetProcessEnvironment(env);
        Sleeper::SetTimeScale(kTestTimeScale);
        std::atexit(RemoveTestHome);
        return path.string();
    }());
    return home;
}

ScopedTimeScale::ScopedTimeScale(double scale) { Sleeper::SetTimeScale(scale); }

// Goes back to the tests' fixed scale and not to the one before, so two of these objects should
// not overlap.
ScopedTimeScale::~ScopedTimeScale() { Sleeper::SetTimeScale(kTestTimeScale); }

std::string AgentLogPath() { return TestHome() + "/sdklog/ZrSipSDK.log"; }

// Starts at the present end of the log, so older lines are skipped. If there is no file yet, the
// offset is 0 and the file is later read from its beginning.
LogTail::LogTail() {
    std::error_code error;
    auto size = std::filesystem::file_size(AgentLogPath(), error);
    m_offset = error ? 0 : static_cast<size_t>(size);
}

std::vector<std::string> LogTail::NewLines() {
    std::vector<std::string> lines;
    std::ifstream in(AgentLogPath());
    if (!in) return lines;
    in.seekg(static_cast<std::streamoff>(m_offset));
    for (std::string line; std::getline(in, line);) {
        // The 1 stands for the newline that getline removes: a line "abc" moves the offset by 4.
        m_offset += line.size() + 1;
        lines.push_back(line);
    }
    return lines;
}

// Reads through NewLines, so the lines it looks at are used up, whether they match or not, and a
// later call does not see them again.
bool LogTail::Saw(const std::string& text) {
    for (const std::string& line : NewLines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// The recorder is never deleted, so a callback that arrives while the process is ending still
// finds it.
CallbackRecorder& CallbackRecorder::Instance() {
    static CallbackRecorder* recorder = new CallbackRecorder();
    return *recorder;
}

// Throws that were asked for but not used are dropped too, so they cannot hit a callback of the
// next test.
void CallbackRecorder::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.clear();
    m_throws.clear();
}

void CallbackRecorder::Add(const std::string& line) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.push_back(line);
    m_cv.notify_all();
}

std::vector<std::string> CallbackRecorder::Lines() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
}

// Lines recorded since the last Clear count as well, so the call returns at once if there are
// enough. It gives false when the time runs out first.
bool CallbackRecorder::WaitFor(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, timeout, [&] { return m_lines.size() >= count; });
}

// The line may already have been recorded before the call; only a Clear in between loses it.
bool CallbackRecorder::WaitForLine(const std::string& line, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, timeout, [&] {
        return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
    });
}

// Each call adds one throw, so naming a kind twice makes two of its callbacks throw.
void CallbackRecorder::ThrowFrom(const std::string& kind) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_throws.push_back(kind);
}

// Removes the entry it finds, which is what limits a request to a single throw.
bool CallbackRecorder::TakeThrow(const std::string& kind) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = std::find(m_throws.begin(), m_throws.end(), kind);
    if (it == m_throws.end()) return false;
    m_throws.erase(it);
    return true;
}

// The line is added before the throw, here and in the other callbacks, so a test sees the callback
// even when it throws.
void RecordInbound(int callId, const char* calling, const char* called, int state) {
    CallbackRecorder& recorder = CallbackRecorder::Instance();
    recorder.Add("inbound " + std::to_string(callId) + " " + CallbackText(calling) + " " +
                 CallbackText(called) + " " + std::to_string(state));
    if (recorder.TakeThrow("inbound")) throw std::runtime_error("inbound");
}

void RecordDisconnect(int callId, int reason) {
    CallbackRecorder& recorder = CallbackRecorder::Instance();
    recorder.Add("disconnect " + std::to_string(callId) + " " + std::to_string(reason));
    if (recorder.TakeThrow("disconnect")) throw std::runtime_error("disconnect");
}

void RecordRegisterDone(int state) {
    CallbackRecorder& recorder = CallbackRecorder::Instance();
    recorder.Add("register " + std::to_string(state));
    if (recorder.TakeThrow("register")) throw std::runtime_error("register");
}

void RecordCallMsg(int type, int code, const char* text) {
    CallbackRecorder& recorder = CallbackRecorder::Instance();
    recorder.Add("callmsg " + std::to_string(type) + " " + std::to_string(code) + " " +
                 CallbackText(text));
    if (recorder.TakeThrow("callmsg")) throw std::runtime_error("callmsg");
}

// The number 100 and the overlay port 8001 come back in the contact records that the start-up
// tests compare, so changing them here breaks those expectations.
SipAgentCfg ValidCfg() {
    SipAgentCfg cfg{};
    cfg.szBootIP = "127.0.0.1";
    cfg.nBootPort = 8000;
    cfg.nLocalVYNPort = 8001;
    cfg.szLocalUserNum = "100";
    cfg.szPassWord = "s3cr3tPw";
    cfg.szAccessToken = "t0kenXYZ";
    // 0 selects the login by password digest; tests of the token login set it to 1 in their own
    // copy.
    cfg.nTokenAuthen = 0;
    cfg.szExtInfo4Pre = "ext";
    cfg.szDomainIP = "127.0.0.1";
    cfg.nDomainPort = 5060;
    cfg.szOutboundProxyIP = "127.0.0.1";
    cfg.nOutboundProxyPort = 5060;
    cfg.szLocalIP = "127.0.0.1";
    cfg.nLocalPort = 5070;
    cfg.nAutoAnswer = 0;
    cfg.nAutoAnswerDelay = 1000;
    cfg.nMediaStrategy = 1;
    cfg.szRingBackFile = "ringback.wav";
    cfg.szRingFile = "ring.wav";
    cfg.szDailToneFile = "dial.wav";
    cfg.inbound = RecordInbound;
    cfg.disconnect = RecordDisconnect;
    cfg.registerdone = RecordRegisterDone;
    cfg.callmsg = RecordCallMsg;
    return cfg;
}

// The window handle is left out of the recorded text.
void RecordingWindow::Post(intptr_t, unsigned message, intptr_t wParam, intptr_t lParam) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_posts.push_back(std::to_string(message) + " " + std::to_string(wParam) + " " +
                      std::to_string(lParam));
}

std::vector<std::string> RecordingWindow::Posts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_posts;
}

// The attempt is recorded even when `refuse` makes it fail.
bool RecordingTones::PlayLooping(const std::string& file) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back("play " + file);
    return !refuse;
}

void RecordingTones::Stop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back("stop");
}

std::vector<std::string> RecordingTones::Events() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

void RecordingOverlay::Note(const std::string& call) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(call);
}

void RecordingOverlay::Leave() { Note("Leave"); }
void RecordingOverlay::SetDetectContinue(bool on) { Note(on ? "SetDetectContinue 1" : "SetDetectContinue 0"); }
void RecordingOverlay::ClearRelayServers() { Note("ClearRelayServers"); }
// Relays are appended to what the caller's list already holds. A negative result, which is the
// default, leaves the list as it is.
int RecordingOverlay::GetRelayServers(std::vector<RelayServerEntry>* out) {
    Note("GetRelayServers");
    if (relayResult >= 0) out->insert(out->end(), relays.begin(), relays.end());
    return relayResult;
}
// The address is written whatever stunCount is, unlike the contact look-ups below, which write
// only when their result is 0.
int RecordingOverlay::GetNewStunServer(std::string* address) {
    Note("GetNewStunServer");
    *address = stunAddress;
    return stunCount;
}
void RecordingOverlay::CleanPubedResource() { Note("CleanPubedResource"); }
int RecordingOverlay::SendToSN(const char* data, int length) {
    // The length decides how much is recorded, so the data needs no terminating null.
    Note("SendToSN " + std::string(data, static_cast<size_t>(length)));
    return 0;
}

int RecordingOverlay::GetSipCallee(const std::string& number, std::string* contact) {
    Note("GetSipCallee " + number);
    // On any other result the caller's text stays unchanged, so a test can tell that nothing was
    // delivered.
    if (calleeResult == 0) *contact = calleeContact;
    return calleeResult;
}
int RecordingOverlay::GetSipConfer(std::string* contact) {
    Note("GetSipConfer");
    if (conferResult == 0) *contact = conferContact;
    return conferResult;
}
int RecordingOverlay::SendToUCS(const std::string& text) {
    Note("SendToUCS " + text);
    return ucsResult;
}
int RecordingOverlay::SendShortMsg(const char* number, const char* text, int length) {
    Note("SendShortMsg " + std::string(number) + " " + std::string(text, static_cast<size_t>(length)));
    return 0;
}

// Counts calls by the beginning of their text: "SendToUCS" matches whatever was sent, and
// "GetSipCallee 20" would also match a look-up of 200.
size_t RecordingOverlay::Count(const std::string& prefix) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    for (const std::string& call : m_calls)
        if (call.compare(0, prefix.size(), prefix) == 0) ++n;
    return n;
}

std::vector<std::string> RecordingOverlay::Calls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

// The recorder is shared by the whole process, so it is emptied before each test. The casts choose
// the overload of Install for each seam.
AgentFixture::AgentFixture() {
    (void)g_homeReady;
    CallbackRecorder::Instance().Clear();
    AgentSeams::Install(static_cast<IWindowPoster*>(&m_window));
    AgentSeams::Install(static_cast<ITonePlayer*>(&m_tones));
    AgentSeams::Install(static_cast<ICrashHandler*>(&m_crash));
    AgentSeams::Install(static_cast<IVYNClient*>(&m_overlay));
    SIP_BindWindows(0);
}

// The agent is destructed first, while its seams are still in place. The seams are then set to
// null because the recorders are members of this fixture and are destroyed right after this body.
AgentFixture::~AgentFixture() {
    SIP_Destruct();
    AgentSeams::Install(static_cast<IWindowPoster*>(nullptr));
    AgentSeams::Install(static_cast<ITonePlayer*>(nullptr));
    AgentSeams::Install(static_cast<ICrashHandler*>(nullptr));
    AgentSeams::Install(static_cast<IVYNClient*>(nullptr));
}

// A failed ASSERT_EQ ends only this helper; the test that called it carries on.
void AgentFixture::Start() {
    SipAgentCfg cfg = ValidCfg();
    ASSERT_EQ(SIP_Construct(&cfg), 0);
}

}  // namespace morvik::test
