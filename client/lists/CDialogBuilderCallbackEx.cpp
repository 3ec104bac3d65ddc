/*
 * Turns a skin class name into one of four list controls, allocating a new one on each call and
 * keeping no pointer to it.
 */
#include "client/lists/CDialogBuilderCallbackEx.h"

#include <cstring>

#include "client/lists/CallLogsListUI.h"
#include "client/lists/FindFriendListUI.h"
#include "client/lists/FriendsListUI.h"
#include "client/lists/ShareAlbumsListUI.h"

namespace lumavo::client {

ui::CControlUI* CDialogBuilderCallbackEx::CreateControl(const char* pstrClass) {
    // Answered first because strcmp must not be given a null pointer.
    if (!pstrClass) return nullptr;
    if (std::strcmp(pstrClass, "FriendsList") == 0) return new FriendsListUI();
    if (std::strcmp(pstrClass, "CallLogsList") == 0) return new CallLogsListUI();
    if (std::strcmp(pstrClass, "FindFriendsList") == 0) return new FindFriendListUI();
    if (std::strcmp(pstrClass, "ShareAlbumsList") == 0) return new ShareAlbumsListUI();
    return nullptr;
}

}  // namespace lumavo::client
