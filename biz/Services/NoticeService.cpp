/*
 * Passes notices from any thread to the windows and receivers registered for their type.
 * PostNotice wraps the notice in a handle and queues a task; Deliver then runs under the hub's
 * lock and gives every target its own reference. A notice that finds no target is kept in
 * m_pending, which the next registration for that type empties. Receivers are called with the lock
 * held, so a slow OnNotice holds up the whole hub.
 */
#include "biz/Services/NoticeService.h"

#include <algorithm>

#include "biz/Services/AsyncNoticeTask.h"
#include "biz/Services/ServiceManager.h"

namespace {

// Handed to Post along with each notice, to give back the reference that travels in lParam.
void ReleaseNoticeMessage(uint32_t, uintptr_t, intptr_t lParam) {
    reinterpret_cast<Notice*>(lParam)->Release();
}

template <typename T>
bool StillListed(const std::vector<T>& list, T item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

NoticeService::~NoticeService() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_pending.clear();
    for (auto& [type, windows] : m_windows) {
        for (HWND window : windows) window->Release();
    }
    m_windows.clear();
}

bool NoticeService::PostToWindow(HWND window, int type, Notice* notice) {
    // The reference is taken before the post, since the window's thread may handle and release the
    // notice before Post returns.
    notice->AddRef();
    if (window->Post(WM_SERVICE_NOTICE, static_cast<uintptr_t>(type),
                     reinterpret_cast<intptr_t>(notice), &ReleaseNoticeMessage))
        return true;
    notice->Release();
    return false;
}

void NoticeService::PostNotice(int type, Notice* notice) {
    if (!notice) return;
    // No hub lock here: queuing may create the task service under the manager's lock, which is
    // held while services register (manager lock, then hub lock).
    ServiceManager::QueueTask(new AsyncNoticeTask(type, NoticeHandle(notice)));
}

int NoticeService::Deliver(int type, const NoticeHandle& handle) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    Notice* notice = handle.Get();
    if (!notice) return 0;
    // Loops over a copy, because OnNotice may register or unregister on this same thread and
    // change the list. StillListed then skips entries that were removed meanwhile, before their
    // pointer is used.
    std::vector<HWND> windows = m_windows[type];
    for (HWND window : windows) {
        if (!StillListed(m_windows[type], window)) continue;
        if (window->IsAlive()) PostToWindow(window, type, notice);
    }
    std::vector<INoticeReceiver*> receivers = m_receivers[type];
    for (INoticeReceiver* receiver : receivers) {
        if (!StillListed(m_receivers[type], receiver)) continue;
        notice->AddRef();
        receiver->OnNotice(type, notice);
    }
    int count = static_cast<int>(windows.size() + receivers.size());
    // Dead windows count too, so a notice whose only window has died is not kept for later.
    if (count == 0) m_pending[type].push_back(handle);
    return count;
}

void NoticeService::RegisterWindow(int type, HWND window) {
    if (!window) return;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    window->AddRef();
    m_windows[type].push_back(window);
    std::vector<NoticeHandle> pending;
    pending.swap(m_pending[type]);
    std::vector<NoticeHandle> kept;
    for (const NoticeHandle& handle : pending) {
        if (!PostToWindow(window, type, handle.Get())) kept.push_back(handle);
    }
    // Notices that could not be posted go back in front, ahead of newer ones, which keeps their
    // order.
    std::vector<NoticeHandle>& list = m_pending[type];
    list.insert(list.begin(), kept.begin(), kept.end());
}

void NoticeService::RegisterReceiver(int type, INoticeReceiver* receiver) {
    if (!receiver) return;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_receivers[type].push_back(receiver);
    std::vector<NoticeHandle> pending;
    pending.swap(m_pending[type]);
    for (size_t i = 0; i < pending.size(); ++i) {
        // OnNotice may unregister the receiver midway. With three pending and an unregistration
        // during the first, the second and third return to the front of the queue.
        if (!StillListed(m_receivers[type], receiver)) {
            std::vector<NoticeHandle>& list = m_pending[type];
            list.insert(list.begin(), pending.begin() + static_cast<long>(i), pending.end());
            return;
        }
        pending[i].Get()->AddRef();
        receiver->OnNotice(type, pending[i].Get());
    }
}

void NoticeService::UnregisterReceiver(int type, INoticeReceiver* receiver) {
    // Waits for a delivery running on another thread, and removes one registration if the receiver
    // was added twice.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    std::vector<INoticeReceiver*>& list = m_receivers[type];
    auto it = std::find(list.begin(), list.end(), receiver);
    if (it != list.end()) list.erase(it);
}

void NoticeService::UnregisterWindow(int type, HWND window) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    std::vector<HWND>& list = m_windows[type];
    auto it = std::find(list.begin(), list.end(), window);
    // Releases only when an entry was removed, to match the one AddRef of RegisterWindow.
    if (it == list.end()) return;
    list.erase(it);
    window->Release();
}
