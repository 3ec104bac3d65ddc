// The notice hub of the fake business library. It delivers as the real hub does -- one reference
// per delivery, WM_SERVICE_NOTICE posted to every live window registered for the type, OnNotice
// for every receiver, held back while nobody is subscribed and handed to the next registration of
// the type -- but at once, on the posting thread, instead of on a worker.
//
// It keeps one reference of every record posted through it, so a test can tell whether every
// holder released its own (UnreleasedNotices), and counts registrations.
#pragma once

#include <map>
#include <mutex>
#include <vector>

#include "biz/include/INoticeService.h"

namespace lumavo::fakebiz {

class FakeNoticeHub final : public INoticeService {
public:
    FakeNoticeHub() = default;
    ~FakeNoticeHub();
    FakeNoticeHub(const FakeNoticeHub&) = delete;
    FakeNoticeHub& operator=(const FakeNoticeHub&) = delete;

    void RegisterReceiver(int type, INoticeReceiver* receiver) override;
    void RegisterWindow(int type, HWND window) override;
    void UnregisterReceiver(int type, INoticeReceiver* receiver) override;
    void UnregisterWindow(int type, HWND window) override;
    void PostNotice(int type, Notice* notice) override;

    // A new record with code and text, posted; its poster's reference passes to the hub.
    Notice* Post(int type, int code, const std::string& text = "");

    // Windows and receivers registered now, in all types or in one.
    int Registrations() const;
    int Registrations(int type) const;
    // Records posted here that someone besides the hub still holds (a window that never released
    // its delivery), and records held back for a later registration.
    int UnreleasedNotices() const;
    int HeldBack() const;

    // Drops the registrations and the held-back records (as the real hub's teardown); the count
    // of unreleased records stays readable.
    void Reset();

private:
    static bool PostToWindow(HWND window, int type, Notice* notice);

    mutable std::recursive_mutex m_lock;
    std::map<int, std::vector<HWND>> m_windows;
    std::map<int, std::vector<INoticeReceiver*>> m_receivers;
    std::map<int, std::vector<Notice*>> m_pending;  // one reference each
    std::vector<Notice*> m_posted;                  // the hub's own reference each
};

}  // namespace lumavo::fakebiz
