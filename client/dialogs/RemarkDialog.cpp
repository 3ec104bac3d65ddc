/*
 * Edits the remark name of the contact in m_contact. A confirm click runs SaveRemark, which closes
 * the window only after a successful update; the other two buttons close it without saving.
 */
#include "client/dialogs/RemarkDialog.h"

#include "client/biz/BizExports.h"
#include "client/common/ChildEvents.h"

namespace veltro {

bool CRemark::SetContact(ContactInfo contact) {
    if (contact.id.empty()) return false;
    m_contact = std::move(contact);
    return true;
}

void CRemark::InitWindow() { SetText("remark_name", m_contact.name); }

void CRemark::SaveRemark() {
    IContactService* contacts = bizlib::GetContactSvc();
    // With no service or a non-zero result the window stays open with the typed name, and no save
    // is reported.
    if (!contacts || contacts->UpdateContactName(m_contact.id, GetText("remark_name")) != 0) return;
    PostToClass(kMainFrameClass, WM_MAINFRAME_CHILD_EVENT, CHILD_REMARK_SAVED);
    // Posted, not closed directly, so the click handler returns before the window goes.
    if (IsAlive()) PostMessage(WM_CLOSE);
}

void CRemark::Notify(TNotifyUI& msg) {
    if (msg.sType != "click" || !msg.pSender) return;
    const std::string& name = msg.pSender->GetName();
    if (name == "closebtn" || name == "cancel_btn") {
        if (IsAlive()) PostMessage(WM_CLOSE);
    } else if (name == "confirm_btn") {
        SaveRemark();
    }
}

void CRemark::OnFinalMessage(HWND hWnd) {
    PostToClass(kMainFrameClass, WM_MAINFRAME_CHILD_EVENT, CHILD_REMARK_CLOSED);
    CServiceWindow::OnFinalMessage(hWnd);
}

}  // namespace veltro
