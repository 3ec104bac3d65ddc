// The friend invitation window ("UIAddFriend", "add_friend.xml"): sends an invitation with the
// user's card name to the target and, in mode 0 (from the friend search), adds the target as a
// contact and shows the outcome. Tells "UIFindFriendsFrame" about an added contact (3130, 1007)
// and about its close (3130, 1006). The window keeps its own copy of the target, so a loop ended
// early (a quit) never leaves it pointing at the opener's record.
#pragma once

#include <string>

#include "biz/include/ServiceRecords.h"
#include "client/common/ServiceWindow.h"

namespace veltro {

class AddFriendDialog : public CServiceWindow {
public:
    static constexpr int kModeInviteAndAdd = 0;
    static constexpr int kModeInviteOnly = 1;
    // Outcomes of adding the contact.
    static constexpr int kAdded = 0;
    static constexpr int kAlreadyContact = 1;
    static constexpr int kAddFailed = 2;

    void SetMode(int mode) { m_mode = mode; }
    void SetTarget(const std::string& ownNumber, const ContactInfo& target);
    // Fills the form: the target's nickname and the card name prefilled in the edit.
    void ShowInvitation(const std::string& nickname, const std::string& cardName);
    // An image attribute for "user_logo"'s states.
    void SetAvatar(const std::string& imageAttr);
    void Notify(TNotifyUI& msg) override;

protected:
    const char* GetWindowClassName() const override { return "UIAddFriend"; }
    const char* SkinFile() const override { return "add_friend.xml"; }
    // No key handling of its own: keys go to the kit.
    LRESULT MessageHandler(UINT, WPARAM, LPARAM, bool& bHandled) override {
        bHandled = false;
        return 0;
    }
    void OnFinalMessage(HWND hWnd) override;

private:
    bool SendInvitation();
    void AddFriend();
    void ShowResult(int outcome);

    int m_mode = kModeInviteAndAdd;
    ContactInfo m_target;
    bool m_hasTarget = false;
    std::string m_ownNumber;
};

// The user's own number and the name the user's card carries (the nickname, else the number).
std::string OwnNumber();
std::string OwnCardName();

}  // namespace veltro
