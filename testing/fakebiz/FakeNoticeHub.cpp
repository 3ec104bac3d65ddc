/*
 * Delivers posted notices to the windows and receivers registered for their type, and holds them
 * back until a registration when there are none. References carry the design: m_posted keeps one
 * per notice until the hub is destroyed, each delivery hands over another, and the poster's own is
 * released or moves into m_pending. The mutex is recursive because OnNotice runs with it held and
 * may call back into the hub.
 */
#include "testing/fakebiz/FakeNoticeHub.h"

#include <algorithm>

namespace lumavo::fakebiz {

namespace {

// Gives back the reference that travels with a window message in lParam.
void ReleaseUndeliveredNotice(uint32_t, uintptr_t, intptr_t lParam) {
    reinterpret_cast<Notice*>(lParam)->Release();
}

template <typename T>
bool IsListed(const std::vector<T>& list, T item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

FakeNoticeHub::~FakeNoticeHub() {
    Reset();
    // Reset leaves m_posted alone, so these last references go only here.
    for (Notice* notice : m_posted) notice->Release();
}

// Releases the poster's references of held-back notices and the hub's references to windows.
// Receivers are not counted, so their pointers are simply dropped.
void FakeNoticeHub::Reset() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (auto& [type, list] : m_pending) {
        for (Notice* notice : list) notice->Release();
    }
    m_pending.clear();
    for (auto& [type, windows] : m_windows) {
        for (HWND window : windows) window->Release();
    }
    m_windows.clear();
    m_receivers.clear();
}

bool FakeNoticeHub::PostToWindow(HWND window, int type, Notice* notice) {
    if (!window->IsAlive()) return false;
    // This reference belongs to the message. It is taken before Post, since the window may handle
    // the message at once, and taken back below if posting fails.
    notice->AddRef();
    if (window->Post(WM_SERVICE_NOTICE, static_cast<uintptr_t>(type),
                     reinterpret_cast<intptr_t>(notice), &ReleaseUndeliveredNotice))
        return true;
    notice->Release();
    return false;
}

// The caller gets no reference of its own; the pointer stays valid through the one in m_posted,
// until the hub is destroyed.
Notice* FakeNoticeHub::Post(int type, int code, const std::string& text) {
    Notice* notice = new Notice(code, text);
    PostNotice(type, notice);
    return notice;
}

void FakeNoticeHub::PostNotice(int type, Notice* notice) {
    if (!notice) return;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    notice->AddRef();
    m_posted.push_back(notice);
    // Iterates over a copy, because a callback that registers or unregisters would change the list
    // being walked.
    const std::vector<HWND> windows = m_windows[type];
    for (HWND window : windows) {
        if (IsListed(m_windows[type], window)) PostToWindow(window, type, notice);
    }
    const std::vector<INoticeReceiver*> receivers = m_receivers[type];
    for (INoticeReceiver* receiver : receivers) {
        // An earlier callback may have unregistered this receiver, whose pointer could then be
        // dangling, so the live list is asked again.
        if (!IsListed(m_receivers[type], receiver)) continue;
        notice->AddRef();
        receiver->OnNotice(type, notice);
    }
    // Counting from 1 at creation, one receiver takes the notice to 2 in m_posted and 3 for the
    // delivery; this release brings it to 2, and the receiver's own release to 1.
    if (windows.empty() && receivers.empty()) {
        m_pending[type].push_back(notice);  // the poster's reference
    } else {
        notice->Release();
    }
}

void FakeNoticeHub::RegisterWindow(int type, HWND window) {
    if (!window) return;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    window->AddRef();
    m_windows[type].push_back(window);
    std::vector<Notice*> pending;
    pending.swap(m_pending[type]);
    for (Notice* notice : pending) {
        if (PostToWindow(window, type, notice)) {
            // The window now has its own reference, so the one held in m_pending goes. A notice
            // that could not be posted returns to the list with its reference and in its old
            // order.
            notice->Release();
        } else {
            m_pending[type].push_back(notice);
        }
    }
}

void FakeNoticeHub::RegisterReceiver(int type, INoticeReceiver* receiver) {
    if (!receiver) return;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_receivers[type].push_back(receiver);
    std::vector<Notice*> pending;
    // Emptied before the callbacks, which may post or register for the same type and so touch the
    // list again.
    pending.swap(m_pending[type]);
    for (Notice* notice : pending) receiver->OnNotice(type, notice);  // passes the reference
}

void FakeNoticeHub::UnregisterReceiver(int type, INoticeReceiver* receiver) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    std::vector<INoticeReceiver*>& list = m_receivers[type];
    auto found = std::find(list.begin(), list.end(), receiver);
    // Removes one entry only, so a receiver registered twice still gets each notice once.
    if (found != list.end()) list.erase(found);
}

void FakeNoticeHub::UnregisterWindow(int type, HWND window) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    std::vector<HWND>& list = m_windows[type];
    auto found = std::find(list.begin(), list.end(), window);
    // Leaves before the Release: a window that was not registered here holds no reference of the
    // hub's.
    if (found == list.end()) return;
    list.erase(found);
    window->Release();
}

int FakeNoticeHub::Registrations() const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    size_t count = 0;
    for (const auto& [type, list] : m_windows) count += list.size();
    for (const auto& [type, list] : m_receivers) count += list.size();
    return static_cast<int>(count);
}

int FakeNoticeHub::Registrations(int type) const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    size_t count = 0;
    // find rather than [], which would insert an empty entry and cannot be used in a const method.
    if (auto w = m_windows.find(type); w != m_windows.end()) count += w->second.size();
    if (auto r = m_receivers.find(type); r != m_receivers.end()) count += r->second.size();
    return static_cast<int>(count);
}

int FakeNoticeHub::HeldBack() const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    size_t count = 0;
    for (const auto& [type, list] : m_pending) count += list.size();
    return static_cast<int>(count);
}

int FakeNoticeHub::UnreleasedNotices() const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    int count = 0;
    for (Notice* notice : m_posted) {
        // The reference in m_posted accounts for 1, so a higher count means a receiver, a message
        // or m_pending still holds the notice. Held-back notices are therefore included.
        if (notice->RefCount() > 1) ++count;
    }
    return count;
}

}  // namespace lumavo::fakebiz
