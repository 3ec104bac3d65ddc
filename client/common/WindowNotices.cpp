/*
 * Ties a window's queue to the notice service for a set of types.
 */
#include "client/common/WindowNotices.h"

#include "biz/include/INoticeService.h"
#include "client/biz/BizExports.h"

namespace veltro {

void CWindowNotices::Register(lumavo::ui::CWindowWnd& window, std::vector<int> types) {
    // Runs before m_types is replaced, since the old registration must be undone with its own
    // types.
    Unregister();
    m_queue = window.GetWindowQueue();
    m_types = std::move(types);
    if (INoticeService* notices = bizlib::GetNoticeSvc()) {
        for (const int type : m_types) notices->RegisterWindow(type, m_queue);
    }
}

void CWindowNotices::Unregister() {
    if (!m_queue) return;
    if (INoticeService* notices = bizlib::GetNoticeSvc()) {
        for (const int type : m_types) notices->UnregisterWindow(type, m_queue);
    }
    // Comes after the calls that still take the pointer. Nulling it makes a repeated call, such as
    // the destructor's, return early.
    m_queue->Release();
    m_queue = nullptr;
}

void CWindowNotices::ReleaseDiscarded(lumavo::ui::UINT uMsg, lumavo::ui::LPARAM lParam) {
    if (uMsg == WM_SERVICE_NOTICE && lParam) reinterpret_cast<Notice*>(lParam)->Release();
}

}  // namespace veltro
