/*
 * Opens the small windows and keeps the main window's slots in step with them. CreateSmallWindow
 * creates and centres a window, and RunModalInSlot fills the slot around a modal loop. The
 * recharge and promotion windows fill their slot themselves and return at once.
 */
#include "client/dialogs/SubWindowOpeners.h"

#include <QWidget>

#include "client/common/ServiceWindow.h"
#include "client/user/BeanUserInfo.h"
#include "client/dialogs/AboutDialog.h"
#include "client/dialogs/AddFriendDialog.h"
#include "client/dialogs/ExitConfirmDlg.h"
#include "client/dialogs/ExpiredDialog.h"
#include "client/dialogs/RechargeDialog.h"
#include "client/dialogs/RecvActivityDialog.h"
#include "client/dialogs/RemarkDialog.h"

namespace veltro {

namespace {

// Creates a small window; false (object deleted) when it cannot be created.
bool CreateSmallWindow(CWindowWnd* window, HWND owner, const char* title) {
    if (window->Create(owner, title, kPlainWindowStyle, 0)) {
        window->CenterWindow();
        return true;
    }
    // The object is gone after a false result, so callers must return without touching the
    // pointer.
    delete window;
    return false;
}

// Callers name Slot explicitly as CWindowWnd, since deducing it from both the base slot and the
// derived window pointer would conflict.
template <class Slot>
void RunModalInSlot(Slot*& slot, Slot* window) {
    // Filled before the loop starts: a request for the same window handled inside the loop then
    // raises this one and does not create a second.
    slot = window;
    const HWND handle = window->GetHWND();
    window->ShowModal();
    // The window may already be deleted here, so the handle saved before the loop is tested and
    // the pointer is only compared. If the slot was cleared and given a newer window during the
    // loop, it no longer equals this one and is left alone.
    if (!IsWindow(handle) && slot == window) slot = nullptr;
}

}  // namespace

void BringWindowToTop(CWindowWnd* window) {
    if (!window || !window->IsAlive()) return;
    QWidget* widget = window->Widget();
    if (widget && widget->isMinimized()) widget->showNormal();
    window->ShowWindow(true, true);
    if (widget) widget->raise();
}

void OpenAboutBox(CWindowWnd*& slot) {
    if (slot) return BringWindowToTop(slot);
    auto* window = new CAboutDialog();
    if (CreateSmallWindow(window, nullptr, "关于Lumavo")) RunModalInSlot<CWindowWnd>(slot, window);
}

void OpenExitConfirm(CWindowWnd*& slot) {
    if (slot) return BringWindowToTop(slot);
    auto* window = new CExitconfirmDlg();
    if (CreateSmallWindow(window, nullptr, "退出确认")) RunModalInSlot<CWindowWnd>(slot, window);
}

void OpenRechargeWindow(CWindowWnd*& slot) {
    if (slot) return BringWindowToTop(slot);
    auto* window = new CRechargeDialog();
    if (!CreateSmallWindow(window, nullptr, "提醒")) return;
    // Set only after creation succeeded, so a failed attempt leaves the slot empty and the next
    // request tries again. Nothing here clears it later; that is left to the main window's close
    // event.
    slot = window;
    window->ShowWindow();
}

void OpenExpiredWindow(CWindowWnd*& slot, HWND mainWindow, const std::string& text) {
    if (slot) return BringWindowToTop(slot);
    auto* window = new CExpired(text);
    if (CreateSmallWindow(window, mainWindow, "充值")) RunModalInSlot<CWindowWnd>(slot, window);
}

void OpenPromotionWindow(CWindowWnd*& slot, const ActivityInfo& activity) {
    if (slot) return BringWindowToTop(slot);
    auto* window = new CRecvActivityDialog(activity);
    if (!CreateSmallWindow(window, nullptr, "活动")) return;
    slot = window;
    window->ShowWindow();
}

void OpenRemarkEditor(CWindowWnd*& slot, HWND mainWindow, const ContactInfo& contact) {
    if (slot) {
        // The cast is unchecked, so this slot must hold nothing but a CRemark.
        auto* open = static_cast<CRemark*>(slot);
        // The field changes only when the contact was accepted. Otherwise a later save would write
        // the new contact's name under the id of the old one.
        if (open->SetContact(contact)) open->SetRemarkText(contact.name);
        return BringWindowToTop(open);
    }
    auto* window = new CRemark(contact);
    if (CreateSmallWindow(window, mainWindow, "修改备注姓名")) RunModalInSlot<CWindowWnd>(slot, window);
}

void OpenInvitationForLastCall() {
    ContactInfo target;
    target.keloNumber = g_pUserInfo ? g_pUserInfo->lastCallNum : std::string();
    target.friendState = 2;
    auto* window = new AddFriendDialog();
    window->SetMode(AddFriendDialog::kModeInviteOnly);
    if (!CreateSmallWindow(window, nullptr, "Lumavo")) return;
    window->ShowInvitation(target.nickname, OwnCardName());
    window->SetTarget(OwnNumber(), target);
    window->ShowModal();
}

}  // namespace veltro
