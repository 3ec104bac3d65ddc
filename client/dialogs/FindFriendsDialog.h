// The friend search window ("UIFindFriendsFrame", "findfriends.xml"): lists the pending friend
// requests as tiles, searches an account by video or mobile number, and opens the invitation
// window for a tile. At most one exists (`Current`); it owns its results.
#pragma once

#include <string>
#include <vector>

#include "biz/include/ServiceRecords.h"
#include "client/common/NoticeSubscription.h"
#include "client/common/ServiceWindow.h"
#include "client/lists/CDialogBuilderCallbackEx.h"
#include "client/lists/ItemDelegates.h"

namespace veltro {

class AddFriendDialog;

class CFindFriendsDialog : public CServiceWindow, public lumavo::client::IFindFriendsItemDelegate {
public:
    CFindFriendsDialog();
    ~CFindFriendsDialog() override;
    // The open search window, or null.
    static CFindFriendsDialog* Current();
    // The invitation window this window opened, or null.
    static AddFriendDialog* OpenInvitation();

    void Notify(TNotifyUI& msg) override;
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

    // Tile delegate: the add button and the avatar of tile `index`.
    void OnItemAdd(int index) override;
    void OnItemLogo(int) override {}

    const std::vector<ContactInfo>& Results() const { return m_results; }
    const std::string& SearchKind() const { return m_searchKind; }

protected:
    const char* GetWindowClassName() const override { return "UIFindFriendsFrame"; }
    const char* SkinFile() const override { return "findfriends.xml"; }
    IDialogBuilderCallback* BuilderCallback() override { return &m_builderCallback; }
    void InitWindow() override;
    void OnNotice(int type, const Notice& notice) override;
    LRESULT OnWindowMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) override;

private:
    void Search();
    void Clean();
    void RebuildList();
    void OpenAddFriend();
    void MarkAdded();
    void CloseSearch();

    lumavo::client::CDialogBuilderCallbackEx m_builderCallback;
    NoticeSubscription m_notices;
    bool m_searched = false;
    ContactInfo m_current;
    std::string m_searchText;
    std::string m_searchKind;
    std::vector<ContactInfo> m_results;
};

// Opens the search window as the main window does: an open one is brought to the top; otherwise
// it is created (no parent, "Lumavo", dialog style), centred and run modally.
void OpenFindFriendsWindow(HWND caller);

}  // namespace veltro
