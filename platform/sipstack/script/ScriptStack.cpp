/*
 * Keeps the state of a simulated SIP stack and plays its events from one background thread. The C
 * functions record their calls here and ask for scripted results, while tests script those results
 * and act as the far side. Both sides add tasks to one queue, which RunEvents empties in order
 * between InitPhone and the join in UninitPhone. One non-recursive mutex guards the shared state,
 * and one condition variable serves the event thread, Drain and RunOnEventThread. Tasks run with
 * the mutex released, so callbacks may call back into the stack.
 */
#include "platform/sipstack/script/ScriptStack.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace sipstack::script {

ScriptStack& ScriptStack::Instance() {
    // Not being destroyed matters at exit: destroying a std::thread that is still joinable would
    // terminate the process.
    static ScriptStack* stack = new ScriptStack();  // lives to the end of the process
    return *stack;
}

void ScriptStack::Reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
    m_results.clear();
    m_throws.clear();
    m_auto = false;
    m_webCams.clear();
    m_relayIp = "127.0.0.1";
    m_relayPort = 5060;
    m_afterMakeCallEvent = 0;
    m_afterMakeCallReason = 0;
    m_eventsDuringUninit = 0;
    m_onUninit = nullptr;
    m_eventCb = nullptr;
    m_newStunCb = nullptr;
    m_keyMsgCb = nullptr;
    m_logCb = nullptr;
    m_live.clear();
    // m_nextHandle, m_queued and m_done are left as they are: handles must stay unique across
    // tests, and the two counters only have meaning compared with each other.
    m_delivered = 0;
}

void ScriptStack::SetResult(const std::string& function, int result) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_results[function] = result;
}

void ScriptStack::SetThrow(const std::string& function) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_throws.insert(function);
}

void ScriptStack::SetAutoMode(bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_auto = on;
}

void ScriptStack::SetWebCamList(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_webCams = text;
}

void ScriptStack::SetRelayAddr(const std::string& ip, int port) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_relayIp = ip;
    m_relayPort = port;
}

std::vector<RecordedCall> ScriptStack::Calls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Hands out a copy, so a test can walk it while other threads go on recording.
    return m_calls;
}

std::vector<RecordedCall> ScriptStack::Calls(const std::string& function) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<RecordedCall> found;
    for (const RecordedCall& call : m_calls)
        if (call.function == function) found.push_back(call);
    return found;
}

size_t ScriptStack::Count(const std::string& function) const {
    // Takes no lock itself, because Calls does and the mutex is not recursive.
    return Calls(function).size();
}

int ScriptStack::LastHandle() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nextHandle - 1;
}

bool ScriptStack::Initialised() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

void ScriptStack::Queue(std::function<void()> task) {
    // The caller holds m_mutex. A task dropped here is not counted in m_queued, so Drain does not
    // wait for it.
    if (!m_running) return;
    m_queue.push_back(std::move(task));
    ++m_queued;
    m_changed.notify_all();
}

void ScriptStack::QueueEventLocked(int handle, int event, int reason, const std::string& data) {
    Queue([this, handle, event, reason, data] {
        sipstack_event_cb cb;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The callback is looked up at delivery, not when the event was queued, so an event
            // uses whatever callback is set by then. The event counts as delivered even if none is
            // set.
            cb = m_eventCb;
            ++m_delivered;
        }
        if (cb) cb(handle, event, reason, data.c_str());
    });
}

void ScriptStack::Emit(int handle, int event, int reason, const std::string& data) {
    std::lock_guard<std::mutex> lock(m_mutex);
    QueueEventLocked(handle, event, reason, data);
}

bool ScriptStack::Drain(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Events queued while this waits raise m_queued and are waited for too. From a callback it can
    // only time out, since the running task is not yet in m_done.
    return m_changed.wait_for(lock, timeout, [this] { return m_done == m_queued; });
}

size_t ScriptStack::Delivered() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_delivered;
}

int ScriptStack::IncomingCall(const std::string& user, int reason) {
    std::lock_guard<std::mutex> lock(m_mutex);
    int handle = m_nextHandle++;
    // The call is live but unanswered from here on, even if the stack is not initialised and both
    // events are dropped.
    m_live[handle] = false;
    QueueEventLocked(handle, EVT_INCOMING_RELAY, 0, "");
    QueueEventLocked(handle, EVT_CALL_INCOMING, reason, "<sip:" + user + "@127.0.0.1:5062>");
    return handle;
}

void ScriptStack::RemoteRing(int handle) {
    Emit(handle, EVT_RINGBACK, 0);
}

void ScriptStack::RemoteAnswer(int handle) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The count check keeps operator[] from creating an entry for an unknown handle. The event is
    // queued either way.
    if (m_live.count(handle)) m_live[handle] = true;
    QueueEventLocked(handle, EVT_CALL_CONNECTED, 0, "");
}

void ScriptStack::RemoteHangup(int handle, int reason) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Erased before the event goes out, so a callback that reacts with hangup_call on this handle
    // gets -1.
    m_live.erase(handle);
    QueueEventLocked(handle, EVT_CALL_DISCONNECTED, reason, "");
}

void ScriptStack::EmitAfterMakeCall(int event, int reason) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_afterMakeCallEvent = event;
    m_afterMakeCallReason = reason;
}

void ScriptStack::EmitDuringUninit(int count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_eventsDuringUninit = count;
}

void ScriptStack::OnUninit(std::function<void()> task) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_onUninit = std::move(task);
}

bool ScriptStack::RunOnEventThread(const std::function<void()>& request) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // On the event thread the wait below would block the very thread that has to run the request.
    if (!m_running || std::this_thread::get_id() == m_eventThread) return false;
    bool done = false;
    // Capturing locals by reference works because this function does not return until done is set.
    // The wake-up comes from RunEvents, which notifies after each task. A shutdown in between does
    // not strand the waiter, as the queue is emptied before the thread ends.
    Queue([this, &request, &done] {
        request();
        std::lock_guard<std::mutex> inner(m_mutex);
        done = true;
    });
    m_changed.wait(lock, [&] { return done; });
    return true;
}

bool ScriptStack::RequestNewStun(NewStunAnswer* answer) {
    sipstack_new_stun_cb cb;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        cb = m_newStunCb;
    }
    if (!cb) return false;
    return RunOnEventThread([cb, answer] {
        char host[kSipStackStunHostSize];
        // With the 'x' filling, a callback that writes "abc" without a terminator yields
        // "abcxxx..." up to the buffer size, so the mistake shows. One that writes nothing yields
        // an empty host.
        std::memset(host, 'x', sizeof(host));  // the callback must terminate what it writes
        host[0] = '\0';
        NewStunAnswer out;
        cb(&out.result, host, &out.port, &out.extra);
        out.host.assign(host, strnlen(host, sizeof(host)));
        *answer = out;
    });
}

bool ScriptStack::RequestKeyMessage(const std::string& data, int* result) {
    sipstack_key_msg_cb cb;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        cb = m_keyMsgCb;
    }
    if (!cb) return false;
    return RunOnEventThread([cb, &data, result] { *result = cb(data.data(), static_cast<int>(data.size())); });
}

void ScriptStack::Record(const char* function, std::vector<std::string> args) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back({function, std::move(args)});
}

int ScriptStack::Result(const char* function, int fallback) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Checked before the results, so SetThrow wins when both are scripted.
    if (m_throws.count(function)) throw std::runtime_error(std::string("scripted throw in ") + function);
    auto it = m_results.find(function);
    return it == m_results.end() ? fallback : it->second;
}

void ScriptStack::SetEventCallback(sipstack_event_cb cb) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_eventCb = cb;
}

void ScriptStack::SetNewStunCallback(sipstack_new_stun_cb cb) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_newStunCb = cb;
}

void ScriptStack::SetKeyMessageCallback(sipstack_key_msg_cb cb) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_keyMsgCb = cb;
}

void ScriptStack::SetLogCallback(sipstack_log_cb info) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_logCb = info;
}

bool ScriptStack::StackLog(const std::string& text) {
    sipstack_log_cb cb;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        cb = m_logCb;
    }
    if (!cb) return false;
    // The text is passed as an argument, not as the format, so a '%' in it is printed as it
    // stands. The callback runs on the caller's thread, not the event thread.
    cb("%s", text.c_str());
    return true;
}

int ScriptStack::InitPhone() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_running) return 0;
    m_running = true;
    // Started with the mutex held: RunEvents blocks on it until m_eventThread is set, so no task
    // can run before the own-thread checks work.
    m_thread = std::thread([this] { RunEvents(); });
    m_eventThread = m_thread.get_id();
    return 0;
}

int ScriptStack::UninitPhone() {
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Tested before m_running, which is already false while the last events are delivered; a
        // callback calling uninit_zrphone then still gets -1.
        if (std::this_thread::get_id() == m_eventThread) return -1;  // never joins itself
        if (!m_running) return 0;
        // These must be queued before m_running is cleared, because Queue drops everything after
        // that. A count of 3 gives reasons 0, 1 and 2.
        for (int i = 0; i < m_eventsDuringUninit; ++i)
            QueueEventLocked(0, EVT_LOCAL_NET_STATUS, i, "");
        if (m_onUninit) Queue(m_onUninit);
        m_running = false;
        m_changed.notify_all();
        thread = std::move(m_thread);
    }
    // Joined without the mutex, which the event thread needs to finish the queue. m_live is
    // cleared only afterwards, so callbacks during shutdown still find their calls.
    thread.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_eventThread = std::thread::id();
    m_live.clear();
    return 0;
}

void ScriptStack::RunEvents() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_queue.empty() || !m_running; });
        // Reached with an empty queue only once m_running is false, so all queued tasks run before
        // the thread ends.
        if (m_queue.empty()) break;
        std::function<void()> task = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        task();
        lock.lock();
        // Counted after the task has returned, so a successful Drain means the callbacks have
        // finished, not just started.
        ++m_done;
        m_changed.notify_all();
    }
}

int ScriptStack::NewCall(bool outgoing) {
    std::lock_guard<std::mutex> lock(m_mutex);
    int handle = m_nextHandle++;
    m_live[handle] = false;
    // The event thread may deliver these before make_call has returned the handle to its caller.
    // The extra event goes ahead of ringback and connect.
    if (outgoing && m_afterMakeCallEvent)
        QueueEventLocked(handle, m_afterMakeCallEvent, m_afterMakeCallReason, "");
    if (outgoing && m_auto) {
        QueueEventLocked(handle, EVT_RINGBACK, 0, "");
        m_live[handle] = true;
        QueueEventLocked(handle, EVT_CALL_CONNECTED, 0, "");
    }
    return handle;
}

int ScriptStack::Answer(int handle) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_live.find(handle);
    if (it == m_live.end()) return -1;
    // Answering twice returns 0 both times but queues only one connect event.
    if (m_auto && !it->second) QueueEventLocked(handle, EVT_CALL_CONNECTED, 0, "");
    it->second = true;
    return 0;
}

int ScriptStack::Hangup(int handle) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_live.erase(handle)) return -1;
    if (m_auto) QueueEventLocked(handle, EVT_CALL_DISCONNECTED, 0, "");
    return 0;
}

bool ScriptStack::Live(int handle) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Tests presence, not the stored flag, so a call still ringing is live too.
    return m_live.count(handle) != 0;
}

int ScriptStack::FillWebCamList(char* buffer, int size) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!buffer || size <= 0) return -1;
    // One byte is kept for the terminator: a 10-byte list in a buffer of 8 is cut to 7 bytes and
    // returns 7. The check above keeps size - 1 from wrapping.
    size_t n = std::min(m_webCams.size(), static_cast<size_t>(size) - 1);
    std::memcpy(buffer, m_webCams.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

int ScriptStack::FillRelayAddr(char* ip, int* port) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!ip || !port) return -1;
    // There is no size parameter, so the caller's buffer is taken to hold kSipStackRelayAddrSize
    // bytes; a longer address is cut to fit.
    size_t n = std::min(m_relayIp.size(), static_cast<size_t>(kSipStackRelayAddrSize) - 1);
    std::memcpy(ip, m_relayIp.data(), n);
    ip[n] = '\0';
    *port = m_relayPort;
    return 0;
}

}  // namespace sipstack::script
