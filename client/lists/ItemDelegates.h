// The interfaces through which the own lists report presses of the buttons inside their rows to
// the window that owns the list. Every operation takes the row's index as the window numbered it.
#pragma once

namespace lumavo::client {

class IContactItemDelegate {
public:
    virtual ~IContactItemDelegate() = default;
    virtual void OnItemLogo(int index) = 0;
    virtual void OnItemVideoCall(int index) = 0;
    virtual void OnItemIpCall(int index) = 0;
    virtual void OnItemDelete(int index) = 0;
};

class ICallLogItemDelegate {
public:
    virtual ~ICallLogItemDelegate() = default;
    virtual void OnItemLogo(int index) = 0;
    virtual void OnItemVideoCall(int index) = 0;
    virtual void OnItemIpCall(int index) = 0;
    virtual void OnItemDelete(int index) = 0;
};

class IFindFriendsItemDelegate {
public:
    virtual ~IFindFriendsItemDelegate() = default;
    virtual void OnItemLogo(int index) = 0;
    virtual void OnItemAdd(int index) = 0;
};

class IShareAlbumsItemDelegate {
public:
    virtual ~IShareAlbumsItemDelegate() = default;
    virtual void OnItemDelete(int index) = 0;
};

}  // namespace lumavo::client
