// The search results of the friend search window ("FindFriendsList" in the skins): tiles that the
// window builds; the buttons it binds here report the index in their user data to its
// IFindFriendsItemDelegate. GUI thread only.
#pragma once

#include "client/lists/CTileListUI.h"
#include "client/lists/ItemDelegates.h"

namespace lumavo::client {

class FindFriendListUI : public CTileListUI {
public:
    const char* GetClass() const override { return "FindFriendListUI"; }

    void SetItemDelegate(IFindFriendsItemDelegate* delegate) { m_delegate = delegate; }
    IFindFriendsItemDelegate* GetItemDelegate() const { return m_delegate; }

    // A press on `button` calls OnItemLogo / OnItemAdd with the number in its user data.
    void BindLogoButton(ui::CControlUI* button);
    void BindAddButton(ui::CControlUI* button);

private:
    void Bind(ui::CControlUI* button, void (*slot)(IFindFriendsItemDelegate&, int));

    IFindFriendsItemDelegate* m_delegate = nullptr;
};

}  // namespace lumavo::client
