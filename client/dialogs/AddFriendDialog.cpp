/*
 * Runs the invitation form. The opener supplies texts, avatar and target, the confirm button sends
 * the message, and in invite-and-add mode a successful send goes on to add the contact and switch
 * the form to its result view. SetTarget has to precede the confirm click, because both sending
 * and adding read the stored target.
 */
#include "client/dialogs/AddFriendDialog.h"

#include "biz/include/IMessageService.h"
#include "client/biz/BizExports.h"
#include "client/common/ChildEvents.h"
#include "client/user/BeanUserInfo.h"
#include "platform/ui/CButtonUI.h"
#include "platform/ui/MessageBox.h"

namespace veltro {

std::string OwnNumber() { return g_pUserInfo ? g_pUserInfo->keloNum : std::string(); }

std::string OwnCardName() {
    if (g_pUserInfo && !g_pUserInfo->nickName.empty()) return g_pUserInfo->nickName;
    return OwnNumber();
}

void AddFriendDialog::SetTarget(const std::string& ownNumber, const ContactInfo& target) {
    m_ownNumber = ownNumber;
    m_target = target;
    m_hasTarget = true;
}

void AddFriendDialog::ShowInvitation(const std::string& nickname, const std::string& cardName) {
    SetText("usernickname_text", nickname);
    SetText("usersignature_edit", cardName);
}

void AddFriendDialog::SetAvatar(const std::string& imageAttr) {
    if (auto* logo = Find<CButtonUI>("user_logo")) {
        logo->SetNormalImage(imageAttr);
        logo->SetHotImage(imageAttr);
        logo->SetPushedImage(imageAttr);
    }
}

bool AddFriendDialog::SendInvitation() {
    IMessageService* messages = bizlib::GetMessageSvc();
    // Only 0 counts as sent, and a missing service fails the same way. The card name is read from
    // the edit, so changes to the prefilled text go out.
    if (!messages || messages->SendMessage(m_ownNumber, GetText("usersignature_edit"), m_target) != 0) {
        MessageBox(GetHWND(), "发送邀请失败，请您稍后再试", "提示", MB_ICONERROR);
        return false;
    }
    return true;
}

void AddFriendDialog::AddFriend() {
    IContactService* contacts = bizlib::GetContactSvc();
    // The -1 covers a missing service or target. It ends as kAddFailed, as does any result other
    // than 0 and 1.
    const int result = contacts && m_hasTarget ? contacts->AddContact(m_target) : -1;
    int outcome = kAddFailed;
    // A 0 can only come from AddContact, so contacts is not null in this branch.
    if (result == 0) {
        PostToClass(kFindFriendsClass, WM_FINDFRIENDS_EVENT, INVITE_CONTACT_ADDED);
        contacts->Sync();
        outcome = kAdded;
    } else if (result == 1) {
        outcome = kAlreadyContact;
    }
    ShowResult(outcome);
}

void AddFriendDialog::ShowResult(int outcome) {
    if (outcome != kAdded) {
        if (CControlUI* logo = m_pm.FindControl("logo_find")) logo->SetBkImage("file='logo_find.png'");
        SetText("prompt", outcome == kAlreadyContact ? "对方已经是的好友,不用重复添加" : "添加失败");
    }
    SetVisible("normal", false);
    SetVisible("normalBtnUI", false);
    SetVisible("notice", true);
    SetVisible("completeBtn", true);
}

void AddFriendDialog::Notify(TNotifyUI& msg) {
    if (msg.sType != "click" || !msg.pSender) return;
    const std::string& name = msg.pSender->GetName();
    if (name == "closebtn" || name == "cancelBtn" || name == "completeBtn") {
        Close();
    } else if (name == "confirmBtn") {
        // A failed send skips the add and leaves the form open for another try.
        if (SendInvitation() && m_mode == kModeInviteAndAdd) AddFriend();
    }
}

void AddFriendDialog::OnFinalMessage(HWND hWnd) {
    PostToClass(kFindFriendsClass, WM_FINDFRIENDS_EVENT, INVITE_WINDOW_CLOSED);
    CServiceWindow::OnFinalMessage(hWnd);
}

}  // namespace veltro
