/*
 * Plays the overlay library for tests by recording each request and queueing scripted answers as
 * tasks on one worker thread. A node call takes an id, stores its arguments under the node's lock,
 * releases that lock and then posts the callbacks, so a callback may call the node again. The
 * imports hand out that node when a join succeeds and keep their own records under a separate
 * mutex. Tests set scripts first, make the calls, then drain the worker before they compare
 * records.
 */
#include "agent/tests/FakeVYN.h"

#include <cstring>

namespace morvik::test {

FakeCallbackThread::FakeCallbackThread() {
    // Started in the constructor body, when the mutex, queue and counters the thread uses already
    // exist.
    m_thread = std::thread([this] {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_cv.wait(lock, [this] { return m_stop || !m_tasks.empty(); });
            // The wait ends with an empty queue only after a stop, so tasks still queued at
            // destruction are run before the thread exits.
            if (m_tasks.empty()) return;
            std::function<void()> task = std::move(m_tasks.front());
            m_tasks.pop_front();
            // The task runs unlocked because it may call Post, which takes this same non-recursive
            // mutex.
            lock.unlock();
            task();
            lock.lock();
            // Counted after the task has returned, so Drain waits for finished work and not just
            // for an empty queue.
            ++m_done;
            m_cv.notify_all();
        }
    });
}

FakeCallbackThread::~FakeCallbackThread() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_cv.notify_all();
    }
    // Joining waits for the remaining tasks, so whatever their callbacks point to must still be
    // alive here.
    m_thread.join();
}

void FakeCallbackThread::Post(std::function<void()> task) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tasks.push_back(std::move(task));
    ++m_posted;
    m_cv.notify_all();
}

bool FakeCallbackThread::Drain() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Fixes the goal at entry: with 5 posted and 3 done it waits for 2 more, and tasks posted
    // meanwhile are not waited for. Called from a task it would wait for that very task, and give
    // false after 10 seconds.
    size_t target = m_posted;
    return m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return m_done >= target; });
}

// Look-ups, publications, messages and common requests share one sequence starting at 1, which
// leaves 0 free to mean "no id given" in a FakeAnswer.
unsigned FakeDHTNode::NextTransaction() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nextTransaction++;
}

unsigned FakeDHTNode::LastTransaction() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Gives 0 before the first request.
    return m_nextTransaction - 1;
}

int FakeDHTNode::SetValue(const char* key, const char* value, int length,
                          VYNFramework::ISetValueCallBack* callback, bool,
                          unsigned* transactionId) {
    unsigned id = NextTransaction();
    int answers = -1;
    // The task runs later on another thread, so it needs its own copy of the key; the callback is
    // held as a bare pointer and must outlive the task.
    std::string keyText(key);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_published.emplace_back(key, std::string(value, static_cast<size_t>(length)));
        answers = m_publishAnswers;
    }
    if (answers >= 0) {
        m_thread.Post([callback, keyText, answers, id] {
            VYNFramework::PeerAddress peer{};
            std::strcpy(peer.address.udp_ip, "127.0.0.1");
            peer.address.udp_port = 7001;
            bool proceed = true;
            // The peer is passed only when answers is 1; 0 reports a response without a node, and
            // -1 posts nothing at all.
            callback->OnSetValueResponse(keyText.c_str(), answers ? &peer : nullptr, 0, false, id,
                                         &proceed);
        });
        // Draining before the id is written makes the caller handle the response while it does not
        // yet know its transaction id. Such a call must not come from the fake's own thread, which
        // would wait for itself.
        if (answerEarly) m_thread.Drain();
    }
    *transactionId = id;
    return 0;
}

int FakeDHTNode::GetValue(const char* key, VYNFramework::IGetValueCallBack* callback,
                          unsigned* transactionId, const char* condition, int length) {
    unsigned id = NextTransaction();
    std::vector<FakeAnswer> answers;
    std::string keyText(key);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_conditions.emplace_back(condition, static_cast<size_t>(length));
        // A key without a script gets an empty list, so its look-up succeeds but no callback
        // follows.
        answers = m_answers[keyText];
    }
    Deliver(id, callback, keyText, answers);
    if (answerEarly) m_thread.Drain();
    *transactionId = id;
    return 0;
}

void FakeDHTNode::Deliver(unsigned id, VYNFramework::IGetValueCallBack* callback,
                          const std::string& key, const std::vector<FakeAnswer>& answers) {
    for (const FakeAnswer& answer : answers) {
        // In look-up 7, an answer with transaction 3 is delivered as 3, and one with 0 is
        // delivered as 7.
        unsigned answerId = answer.transaction ? answer.transaction : id;
        m_thread.Post([callback, key, answer, answerId] {
            // The callback may change this flag, but it is not read afterwards: the remaining
            // answers are delivered regardless.
            bool proceed = true;
            callback->OnGetValueResponse(key.c_str(), answer.text.data(),
                                         static_cast<int>(answer.text.size()), answer.status,
                                         nullptr, answerId, &proceed);
        });
    }
}

int FakeDHTNode::SendMsg(const char* key, int* messageId, const char* data, int length,
                         VYNFramework::ISendMessageCallBack*, bool flag, unsigned* transactionId) {
    *transactionId = NextTransaction();
    // The message id is only read here; the caller's value is recorded as it stands.
    SentMessage sent{key, *messageId, std::string(data, static_cast<size_t>(length)), flag};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sent.push_back(sent);
    }
    // Posted after the record is stored, so the hook already finds the message in Sent(). It runs
    // even when sendResult reports a failure.
    if (onSend) m_thread.Post([this, sent] { onSend(sent); });
    return sendResult;
}

// Keeps the data and hands out an id; the callback is not called, so a request stays unanswered.
int FakeDHTNode::CommonRequest(int, const char* data, int length,
                               VYNFramework::iCommonRequestCallback*, unsigned* transactionId) {
    *transactionId = NextTransaction();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.emplace_back(data, static_cast<size_t>(length));
    return 0;
}

void FakeDHTNode::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers.clear();
    m_sent.clear();
    m_conditions.clear();
    m_requests.clear();
    m_published.clear();
    m_publishAnswers = -1;
    answerEarly = false;
    // A queued send task calls onSend when it runs, and calling an emptied function throws, hence
    // the need for an idle thread. Transaction ids are not reset and go on counting.
    onSend = nullptr;
    sendResult = 0;
}

void FakeDHTNode::SetAnswers(const std::string& key, std::vector<std::string> answers) {
    std::vector<FakeAnswer> script;
    // Three answers get the statuses 0, 0 and 1, so just the last ends the look-up; an empty list
    // leaves the look-up without any answer.
    for (size_t i = 0; i < answers.size(); ++i)
        script.push_back(FakeAnswer{answers[i], i + 1 == answers.size() ? 1 : 0, 0});
    SetScript(key, std::move(script));
}

void FakeDHTNode::SetScript(const std::string& key, std::vector<FakeAnswer> answers) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Replaces the earlier script for the key. Look-ups already made work on their own copy and
    // are not affected.
    m_answers[key] = std::move(answers);
}

std::vector<SentMessage> FakeDHTNode::Sent() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sent;
}

std::vector<std::string> FakeDHTNode::Conditions() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_conditions;
}

std::vector<std::string> FakeDHTNode::Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::vector<std::pair<std::string, std::string>> FakeDHTNode::Published() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_published;
}

int FakeVYNImports::joinVYN(const char* authen, int authenLength, int,
                            const VYNFramework::PeerAddress* boot, int, int,
                            VYNFramework::IDHTApplication* application, const char* user,
                            VYNFramework::IDHTNode** out) {
    std::lock_guard<std::mutex> lock(mutex);
    ++joinCalls;
    int result = joinResult;
    // Queued results go first, one per join, and joinResult serves once they run out: with {5, 0}
    // queued the first join fails, the second succeeds and the third returns joinResult.
    if (!joinResults.empty()) {
        result = joinResults.front();
        joinResults.pop_front();
    }
    lastAuthen.assign(authen, static_cast<size_t>(authenLength));
    lastUser = user;
    lastBootIp = boot->address.udp_ip;
    lastBootPort = boot->address.udp_port;
    app = application;
    // On failure the caller's pointer is left as it was. The node belongs to this object, so the
    // caller must not delete it.
    if (result == 0) *out = &node;
    return result;
}

int FakeVYNImports::setVYNSocketCallback(int, SocketParseCallback, SocketIndicationCallback,
                                         int* socket) {
    std::lock_guard<std::mutex> lock(mutex);
    ++socketCalls;
    if (socketResult == 0) *socket = 42;
    return socketResult;
}

int FakeVYNImports::initPresence(const char*, int) {
    std::unique_lock<std::mutex> lock(mutex);
    ++presenceCalls;
    // The call is counted before it blocks, so a test can see that it has arrived. Waiting
    // releases the mutex, which lets HoldPresence(false) get in and end the wait.
    presenceCv.wait(lock, [this] { return !presenceHeld; });
    return presenceResult;
}

void FakeVYNImports::HoldPresence(bool hold) {
    std::lock_guard<std::mutex> lock(mutex);
    presenceHeld = hold;
    presenceCv.notify_all();
}

int FakeVYNImports::tryJoinVYN(const char* user, int userLength, const char* authen,
                               int authenLength, const VYNFramework::PeerAddress* boot, int, int,
                               VYNFramework::IDHTApplication* application,
                               VYNFramework::IDHTNode** out, VYNFramework::LogonInfo*,
                               int* logonCount) {
    {
        // The lock ends with this block because joinVYN takes the same non-recursive mutex and
        // would otherwise deadlock.
        std::lock_guard<std::mutex> lock(mutex);
        logonRoom = *logonCount;
    }
    // The user comes with a length and need not be terminated, while joinVYN expects a C string.
    std::string name(user, static_cast<size_t>(userLength));
    return joinVYN(authen, authenLength, 0, boot, 0, 0, application, name.c_str(), out);
}

int FakeVYNImports::setPresenceHeartbeat(const char* text, int interval) {
    std::lock_guard<std::mutex> lock(mutex);
    // Text "on" with interval 30 is kept as "on/30", so one comparison checks both.
    heartbeats.push_back(std::string(text) + "/" + std::to_string(interval));
    return 0;
}

bool FakeVYNImports::InitRelayManager(const char*, const char*, int, int, int, int, int,
                                      const char*, int, int, int, int, int, bool,
                                      const VYNFramework::LogConf*) {
    std::lock_guard<std::mutex> lock(mutex);
    ++initRelayCalls;
    return initRelayResult;
}

bool FakeVYNImports::StartRelayManager() {
    std::lock_guard<std::mutex> lock(mutex);
    ++startRelayCalls;
    return startRelayResult;
}

bool FakeVYNImports::GetRelayServer(const char** except, int exceptCount, iRelayServer* out,
                                    int max, int* outCount) {
    *outCount = 0;
    // An exclusion array is required even when exceptCount is 0; the count has already been zeroed
    // for this failure and the next.
    if (!except || !out) return false;
    std::lock_guard<std::mutex> lock(mutex);
    if (relayFail) return false;
    for (const iRelayServer& relay : relays) {
        bool excluded = false;
        // A null entry ends the exclusion list early, before exceptCount is reached.
        for (int i = 0; i < exceptCount && except[i]; ++i)
            if (std::strcmp(except[i], relay.szIP) == 0) excluded = true;
        // With relays A, B and C, B excluded and max 1, A is written, B and C are skipped and the
        // count is 1. Having nothing left to offer still returns true, with count 0.
        if (excluded || *outCount >= max) continue;
        out[(*outCount)++] = relay;
    }
    return true;
}

int FakeVYNImports::SetDetectContinue(bool on) {
    std::lock_guard<std::mutex> lock(mutex);
    detects.push_back(on);
    return 0;
}

iRelayServer FakeVYNImports::Relay(const std::string& ip, int vynPort, int testPort, int isp) {
    iRelayServer relay{};
    relay.nISP = isp;
    relay.nPort = testPort;
    relay.nVYNPort = vynPort;
    // Copying one byte less than the size keeps the final zero of the cleared struct, so a longer
    // address is cut but stays terminated.
    std::strncpy(relay.szIP, ip.c_str(), sizeof(relay.szIP) - 1);
    std::strncpy(relay.szDomain, "BJ", sizeof(relay.szDomain) - 1);
    return relay;
}

}  // namespace morvik::test
