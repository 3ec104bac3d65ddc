// CShareAlbums: the modal album window ("UIShareAlbumsDialog", skin "share_albums.xml"). The
// user picks pictures (several at once; "choosePhotoBtn" replaces the selection, the
// "continue" tile adds to it), sees them as tiles ("share_albums_list_item.xml") with a total,
// and shares them with one contact through the message service, which reports progress
// (notice 48) and the outcome (notice 49). A cancelled pick keeps the old selection. Its last
// message posts 3129 (1008) to the main window. UI thread.
#pragma once

#include "biz/include/ServiceRecords.h"
#include "client/album/AlbumSelection.h"
#include "client/common/ChildEvents.h"
#include "client/common/WindowNotices.h"
#include "client/frame/SkinWindow.h"
#include "client/lists/CDialogBuilderCallbackEx.h"
#include "client/lists/ItemDelegates.h"
#include "platform/ui/CContainerUI.h"

namespace veltro {

// The photo tiles are the client's own tile list (lumavo::client::ShareAlbumsListUI): its delete
// buttons report to OnItemDelete, its delete layers follow the pointer.
class CShareAlbums : public CSkinWindow, public lumavo::client::IShareAlbumsItemDelegate {
public:
    // The opener: an open window takes the new receiver (emptied when it changed) and comes to
    // the front; else one is created, centred and run modally.
    static void Open(const ContactInfo& receiver);
    // Creates the window (shown, not modal); null when one is open.
    static CShareAlbums* CreateShown(const ContactInfo& receiver);
    static CShareAlbums* Current() { return s_current; }

    // False (nothing changes) when both account numbers are set and equal.
    bool SetContact(const ContactInfo& receiver);
    void Reset();
    void OnItemDelete(int index) override;
    const CAlbumSelection& Selection() const { return m_selection; }


protected:
    explicit CShareAlbums(ContactInfo receiver);
    ~CShareAlbums() override;
    const char* GetWindowClassName() const override { return "UIShareAlbumsDialog"; }
    const char* SkinFile() const override { return "share_albums.xml"; }
    IDialogBuilderCallback* BuilderCallback() override { return &m_listControls; }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) override;
    void OnDiscardMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND hWnd) override;

private:
    void ShowReceiver();
    void PickPhotos();
    void UpdateSummary();
    void RebuildList();
    void Share();
    void SetSharing(bool sharing);
    void OnNotice(int type, int value, const std::string& extra);
    void CloseWindow();

    static CShareAlbums* s_current;
    ContactInfo m_receiver;
    CAlbumSelection m_selection;
    bool m_addMode = false;
    lumavo::client::CDialogBuilderCallbackEx m_listControls;
    CWindowNotices m_notices;
};

}  // namespace veltro
