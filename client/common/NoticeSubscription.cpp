/*
 * Ties a window's queue handle to a list of notice types. A non-null handle marks the subscription
 * as active, so a repeated call of either method returns at once.
 */
#include "client/common/NoticeSubscription.h"

#include "client/biz/BizExports.h"

namespace veltro {

NoticeSubscription::~NoticeSubscription() {
    Unsubscribe();
}

void NoticeSubscription::Subscribe(const ui::CWindowWnd& window, std::vector<int> types) {
    if (m_handle) return;
    m_handle = window.GetWindowQueue();
    if (!m_handle) return;
    m_types = std::move(types);
    // Without a service the handle is still held, and Unsubscribe releases it.
    if (INoticeService* notices = bizlib::GetNoticeSvc()) {
        for (int type : m_types) notices->RegisterWindow(type, m_handle);
    }
}

void NoticeSubscription::Unsubscribe() {
    if (!m_handle) return;
    if (INoticeService* notices = bizlib::GetNoticeSvc()) {
        for (int type : m_types) notices->UnregisterWindow(type, m_handle);
    }
    // Released only after the loop, because UnregisterWindow still takes the handle.
    m_handle->Release();
    m_handle = nullptr;
    m_types.clear();
}

}  // namespace veltro
