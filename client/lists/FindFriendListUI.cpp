/*
 * Binds tile buttons to the delegate through one shared helper, which differs per button only in
 * the slot it calls.
 */
#include "client/lists/FindFriendListUI.h"

namespace lumavo::client {

void FindFriendListUI::BindLogoButton(ui::CControlUI* button) { Bind(button, [](IFindFriendsItemDelegate& d, int i) { d.OnItemLogo(i); }); }

void FindFriendListUI::BindAddButton(ui::CControlUI* button) { Bind(button, [](IFindFriendsItemDelegate& d, int i) { d.OnItemAdd(i); }); }

void FindFriendListUI::Bind(ui::CControlUI* button, void (*slot)(IFindFriendsItemDelegate&, int)) {
    if (!button) return;
    button->SetTag(reinterpret_cast<uintptr_t>(this));
    // Tiles have no row element to notify, hence null. User data is read at press time, so it may
    // be set after binding.
    ForwardItemButton(button, nullptr, CallDepth(), [this, button, slot] {
        if (m_delegate) slot(*m_delegate, UserDataNumber(*button));
    });
}

}  // namespace lumavo::client
