// The contact list of the main window ("FriendsList" in the skins): group title rows with their
// contact rows under them. Each contact row's buttons report the row's index (as the window
// numbered it) to the window's IContactItemDelegate. Refuses list-label elements from outside.
// GUI thread only.
#pragma once

#include <string>

#include "biz/include/ServiceRecords.h"
#include "client/lists/CTreeListUI.h"
#include "client/lists/ItemDelegates.h"

namespace lumavo::client {

inline constexpr const char* kOnlineGroup = "在线好友";
inline constexpr const char* kOfflineGroup = "离线好友";

class FriendsListUI : public CTreeListUI {
public:
    FriendsListUI();
    const char* GetClass() const override { return "FriendsListUI"; }

    void SetItemDelegate(IContactItemDelegate* delegate) { m_delegate = delegate; }
    IContactItemDelegate* GetItemDelegate() const { return m_delegate; }

    // Under the root (parent null) a group title; under a title a row for `contact` (needed
    // then). Returns the new node, or null when the row could not be built or was refused.
    ListTreeNode* AddNode(const ContactInfo* contact, const std::string& group, ListTreeNode* parent,
                          int index);

private:
    ui::CListContainerElementUI* BuildTitle(const std::string& group);
    ui::CListContainerElementUI* BuildContact(const ContactInfo& contact, const std::string& group, int index);

    IContactItemDelegate* m_delegate = nullptr;
};

}  // namespace lumavo::client
