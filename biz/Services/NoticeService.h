// NoticeService: the notice hub. Delivers each posted notice, on an executor worker, to every
// window (message WM_SERVICE_NOTICE) and receiver (OnNotice) registered for its type, adding one
// reference per delivery. A notice that finds no registration waits and goes to the next window or
// receiver that registers for its type.
//
// Threads: any thread posts; deliveries and registrations run under one re-entrant lock, so a
// receiver may post or register from OnNotice, and nothing reaches a window or receiver once its
// unregistration has returned. Windows are held with a reference while registered.
#pragma once

#include <map>
#include <mutex>
#include <vector>

#include "biz/Services/NoticeHandle.h"
#include "biz/include/INoticeService.h"

class NoticeService final : public INoticeService {
public:
    NoticeService() = default;
    // Drops the pending notices and the window references.
    ~NoticeService();
    NoticeService(const NoticeService&) = delete;
    NoticeService& operator=(const NoticeService&) = delete;

    void RegisterReceiver(int type, INoticeReceiver* receiver) override;
    void RegisterWindow(int type, HWND window) override;
    void UnregisterReceiver(int type, INoticeReceiver* receiver) override;
    void UnregisterWindow(int type, HWND window) override;
    void PostNotice(int type, Notice* notice) override;

    // One delivery; answers the number of registrations counted (windows found dead included).
    int Deliver(int type, const NoticeHandle& handle);

private:
    // A window's share of a record: one reference, released if the post fails.
    static bool PostToWindow(HWND window, int type, Notice* notice);

    std::recursive_mutex m_lock;
    std::map<int, std::vector<HWND>> m_windows;
    std::map<int, std::vector<INoticeReceiver*>> m_receivers;
    std::map<int, std::vector<NoticeHandle>> m_pending;
};
