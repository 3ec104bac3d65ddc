/*
 * Lets the user collect pictures and send them to one contact, with at most one window registered
 * in s_current. Picks and deletions change m_selection, and RebuildList then builds the tiles
 * afresh from it, so no tile has to be updated in place. Share locks the controls and passes the
 * paths to the message service; its notices arrive in HandleCustomMessage and go to OnNotice,
 * which shows progress, offers a retry or closes the window. CloseWindow unregisters from notices
 * before it posts WM_CLOSE, and OnFinalMessage frees the slot for the next window.
 */
#include "client/album/ShareAlbums.h"

#include "biz/include/IMessageService.h"
#include "biz/include/INoticeService.h"
#include "client/biz/BizExports.h"
#include "client/common/ImagePaths.h"
#include "client/common/TextHelpers.h"
#include "client/frame/MainFrameWnd.h"
#include "client/lists/ShareAlbumsListUI.h"
#include "platform/ui/CButtonUI.h"
#include "platform/ui/CValueUI.h"
#include "platform/ui/ClassPublisher.h"
#include "platform/ui/FrameWidget.h"
#include "platform/ui/MessageBox.h"

namespace veltro {

namespace {

constexpr const char* kAlbumFilter =
    "默认图片（*.jpg;*.png） (*.jpg* *.png*);;全部图片（*.jpg;*.png;*.bmp;*.jpeg） (*.jpg *.png* *.bmp* *.jpeg*)";
constexpr UINT kAlbumMinimize = 0xF020;  // SC_MINIMIZE
constexpr uint32_t kShareColour = 0xFF4BB0EB;
constexpr uint32_t kRetryColour = 0xFFFF9900;

void ShowControl(CPaintManagerUI& pm, const char* name, bool show) {
    if (CControlUI* control = pm.FindControl(name)) control->SetVisible(show);
}

// A control of a tile (tiles have no paint manager of their own).
CControlUI* TilePart(CControlUI* tile, const std::string& name) {
    // Searches nested children too and returns the first match, or null when the tile's skin lacks
    // that part.
    for (QWidget* child : tile->findChildren<QWidget*>()) {
        auto* control = dynamic_cast<CControlUI*>(child);
        if (control && control->GetName() == name) return control;
    }
    return nullptr;
}

}  // namespace

CShareAlbums* CShareAlbums::s_current = nullptr;

CShareAlbums::CShareAlbums(ContactInfo receiver)
    : m_receiver(std::move(receiver)), m_selection(CImagePaths::Instance().GetIconFolder()) {}

CShareAlbums::~CShareAlbums() {
    if (s_current == this) s_current = nullptr;
}

void CShareAlbums::Open(const ContactInfo& receiver) {
    if (s_current) {
        // For the same contact the pictures already chosen are kept and the window just comes
        // forward.
        if (s_current->SetContact(receiver)) {
            s_current->Reset();
            s_current->ShowReceiver();
        }
        s_current->SendMessage(WM_KIT_SHOWANDRAISE);
        return;
    }
    if (CShareAlbums* window = CreateShown(receiver)) window->ShowModal();
}

CShareAlbums* CShareAlbums::CreateShown(const ContactInfo& receiver) {
    if (s_current) return nullptr;
    auto* window = new CShareAlbums(receiver);
    // Set before Create, so code that runs during creation already finds the window through
    // Current; a failed creation has to take it back.
    s_current = window;
    if (!window->Create(nullptr, "照片分享", UI_WNDSTYLE_DIALOG, 0)) {
        s_current = nullptr;
        delete window;
        return nullptr;
    }
    window->CenterWindow();
    window->ShowWindow(true, true);
    return window;
}

bool CShareAlbums::SetContact(const ContactInfo& receiver) {
    // An empty account number matches nothing, so two contacts without numbers count as different
    // and the selection is emptied.
    if (!m_receiver.keloNumber.empty() && !receiver.keloNumber.empty() &&
        m_receiver.keloNumber == receiver.keloNumber) {
        return false;
    }
    m_receiver = receiver;
    return true;
}

void CShareAlbums::InitWindow() {
    ShowControl(m_pm, "emptybtn", false);
    Reset();
    ShowReceiver();
    // Registered last, when the controls and the selection are in their starting state.
    m_notices.Register(*this, {NOTICE_ALBUM_SHARE_RESULT, NOTICE_UPLOAD_PROGRESS});
}

void CShareAlbums::ShowReceiver() {
    if (CControlUI* label = m_pm.FindControl("shareKelo")) {
        label->SetText(FormatString("分享给：%s(%s)", m_receiver.nickname.c_str(), m_receiver.keloNumber.c_str()));
    }
}

// Returns to the empty choosing view. RebuildList runs after the selection is cleared, so it
// removes the old tiles and adds none.
void CShareAlbums::Reset() {
    m_addMode = false;
    ShowControl(m_pm, "emptybtn", false);
    ShowControl(m_pm, "sharePhotoUI", false);
    ShowControl(m_pm, "choosePhotoUI", true);
    m_selection.Clear();
    RebuildList();
}

void CShareAlbums::PickPhotos() {
    const std::vector<std::string> files = OpenFilesDialog(nullptr, kAlbumFilter);
    if (files.empty()) return;  // the old selection stays
    // Clearing waits until the dialog has returned files; done earlier, a cancelled pick would
    // lose the old selection.
    if (!m_addMode) m_selection.Clear();
    m_selection.Add(files);
    if (m_selection.Empty()) {
        Reset();
        return;
    }
    UpdateSummary();
    RebuildList();
}

// Besides the total, this switches from the choosing view to the sharing view, so it is meant for
// a selection that is not empty.
void CShareAlbums::UpdateSummary() {
    if (CControlUI* text = m_pm.FindControl("share_text")) text->SetText(m_selection.Summary());
    ShowControl(m_pm, "choosePhotoUI", false);
    ShowControl(m_pm, "emptybtn", true);
    ShowControl(m_pm, "sharePhotoUI", true);
}

void CShareAlbums::RebuildList() {
    auto* list = dynamic_cast<lumavo::client::ShareAlbumsListUI*>(m_pm.FindControl("share_albums_list"));
    if (!list) return;
    list->SetItemDelegate(this);
    list->RemoveAll();
    const auto& photos = m_selection.Photos();
    if (photos.empty()) return;
    // Runs one step past the last photo: three photos give four tiles, and tile 3 becomes the
    // "continue" tile.
    for (size_t i = 0; i <= photos.size(); ++i) {
        CDialogBuilder builder;
        CControlUI* tile = builder.Create("share_albums_list_item.xml", nullptr, &m_listControls);
        if (!tile) {
            // One tile that cannot be built empties the whole list, so a partial selection is not
            // shown.
            list->RemoveAll();
            return;
        }
        CControlUI* defaultView = TilePart(tile, "displayDefaultUI");
        CControlUI* display = TilePart(tile, "displayUI");
        CControlUI* upload = TilePart(tile, "uploadUI");
        CControlUI* deleteView = TilePart(tile, "deleteUI");
        CControlUI* deleteButton = TilePart(tile, "deletebtn");
        const std::string index = std::to_string(i);
        if (i < photos.size()) {
            const AlbumPhoto& photo = photos[i];
            // The upload layer appears from 0 percent on; -1 means no upload is running for this
            // photo.
            if (photo.progress >= 0 && upload) {
                upload->SetVisible(true);
                if (CControlUI* label = TilePart(tile, "upload_label")) label->SetText(std::to_string(photo.progress) + "%");
                if (auto* bar = dynamic_cast<CProgressUI*>(TilePart(tile, "uploadProgress"))) bar->SetValue(photo.progress);
            }
            if (!photo.thumbnail.empty() && display) {
                if (const auto attr = CImagePaths::Instance().MakeImageAttr(photo.thumbnail)) display->SetBkImage(*attr);
            }
        } else {
            if (defaultView) {
                defaultView->SetBkImage("continue.jpg");
                // The new name is what Notify receives on a click, and it leads there to picking
                // more pictures.
                defaultView->SetName("continue");
                defaultView->SetVisible(true);
            }
            if (display) display->SetVisible(false);
        }
        if (deleteButton) {
            // The tile's position travels as text. The "continue" tile gets one too, but its index
            // equals the photo count, so Remove refuses it.
            deleteButton->SetUserData(index);
            list->BindDeleteButton(deleteButton);
        }
        if (display) {
            display->SetTag(reinterpret_cast<uintptr_t>(list));
            // Display and delete layer are paired by this text: for tile 2 the display carries
            // "UI2", which is also the name given to the delete layer below.
            display->SetUserData("UI" + index);
        }
        if (deleteView) {
            deleteView->SetName("UI" + index);
            deleteView->SetUserData("deleteUI");
        }
        list->Add(tile);
    }
}

void CShareAlbums::OnItemDelete(int index) {
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (index < 0 || !m_selection.Remove(static_cast<size_t>(index))) return;
    if (m_selection.Empty()) {
        Reset();
        return;
    }
    RebuildList();
    UpdateSummary();
}

// Locks or unlocks what could start a second share or alter the selection during an upload.
// Whoever locks relies on a result notice to unlock.
void CShareAlbums::SetSharing(bool sharing) {
    if (CControlUI* share = m_pm.FindControl("sharePhotoBtn")) share->SetEnabled(!sharing);
    if (CControlUI* empty = m_pm.FindControl("emptybtn")) empty->SetEnabled(!sharing);
    if (CControlUI* list = m_pm.FindControl("share_albums_list")) {
        list->SetMouseEnabled(!sharing);
        // Qt then lets mouse events pass by the list and its children, so the tiles cannot be
        // clicked either.
        list->setAttribute(Qt::WA_TransparentForMouseEvents, sharing);
    }
}

// The controls are locked before the paths are handed over, so the list stays as sent. Old
// percentages are cleared first, because a retry would otherwise begin with those of the failed
// attempt.
void CShareAlbums::Share() {
    SetSharing(true);
    m_selection.ResetProgress();
    RebuildList();
    if (IMessageService* messages = bizlib::GetMessageSvc()) {
        messages->ShareAlbum(m_receiver.keloNumber, m_selection.Paths());
    }
}

void CShareAlbums::OnNotice(int type, int value, const std::string& extra) {
    if (type == NOTICE_UPLOAD_PROGRESS) {
        // The extra text is the path of the picture being uploaded; a path that is not in the
        // selection changes no entry.
        if (!extra.empty()) m_selection.SetProgress(extra, value);
        RebuildList();
        return;
    }
    if (type != NOTICE_ALBUM_SHARE_RESULT) return;
    // Values 0 and 5 are shown as failure and 10 as success; other values change nothing.
    if (value == 0 || value == 5) {
        if (CControlUI* share = m_pm.FindControl("sharePhotoBtn")) {
            // The control keeps its name, so a press still reaches Share and sends the same
            // selection again.
            share->SetText("重新分享");
            share->SetBkColor(kRetryColour);
        }
        if (CControlUI* text = m_pm.FindControl("share_text")) text->SetText("网络不给力，分享失败了... ");
        SetSharing(false);
    } else if (value == 10) {
        // Unlocked before the message box, which holds up this method until the user dismisses it.
        SetSharing(false);
        MessageBox(GetHWND(), FormatString("分享给%s的照片成功", m_receiver.keloNumber.c_str()).c_str(), "提示",
                   MB_OK | MB_ICONINFORMATION);
        CloseWindow();
    }
}

void CShareAlbums::CloseWindow() {
    // A window already closing is left alone, so repeated requests do not unregister and post
    // again.
    if (!IsAlive()) return;
    m_notices.Unregister();
    PostMessage(WM_CLOSE);
}

void CShareAlbums::Notify(TNotifyUI& msg) {
    if (!msg.pSender) return;
    const std::string& name = msg.pSender->GetName();
    if (msg.sType == "add") {
        m_addMode = true;
        PickPhotos();
        return;
    }
    if (msg.sType != "click") return;
    if (name == "closebtn") {
        CloseWindow();
    } else if (name == "minbtn") {
        SendMessage(WM_SYSCOMMAND, kAlbumMinimize, 0);
    } else if (name == "emptybtn") {
        Reset();
    } else if (name == "choosePhotoBtn") {
        // Starts a fresh selection, so the retry caption and colour left by a failed share go back
        // to normal.
        m_addMode = false;
        if (CControlUI* share = m_pm.FindControl("sharePhotoBtn")) {
            share->SetText("立即分享");
            share->SetBkColor(kShareColour);
        }
        PickPhotos();
    } else if (name == "sharePhotoBtn") {
        Share();
    } else if (name == "continue") {
        // The "continue" tile: the list's "add".
        m_addMode = true;
        PickPhotos();
    }
}

LRESULT CShareAlbums::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
    // Escape is the one key handled here; other messages are reported as unhandled.
    bHandled = uMsg == WM_KEYDOWN && wParam == VK_ESCAPE;
    if (bHandled) CloseWindow();
    return 0;
}

LRESULT CShareAlbums::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) {
    handled = false;
    if (uMsg == WM_SERVICE_NOTICE) {
        handled = true;
        // The message carries a reference to the notice. Its fields are read before Release, after
        // which the pointer must not be used.
        if (auto* notice = reinterpret_cast<Notice*>(lParam)) {
            OnNotice(static_cast<int>(wParam), notice->value, notice->extra);
            notice->Release();
        }
    } else if (uMsg == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) {
        handled = true;
        CloseWindow();
    } else if (uMsg == WM_DESTROY) {
        // Covers a window destroyed without CloseWindow. The message stays unhandled, so its usual
        // processing goes on.
        m_notices.Unregister();
    }
    return 0;
}

// A notice still queued when its message is dropped holds a reference as well, which has to be
// released here instead of in HandleCustomMessage.
void CShareAlbums::OnDiscardMessage(UINT uMsg, WPARAM, LPARAM lParam) {
    CWindowNotices::ReleaseDiscarded(uMsg, lParam);
}

void CShareAlbums::OnFinalMessage(HWND hWnd) {
    // Cleared before the main window is told, so an Open call prompted by that event creates a new
    // window.
    if (s_current == this) s_current = nullptr;
    PostToClass(kMainFrameClass, WM_MAINFRAME_CHILD_EVENT, CHILD_ALBUMS_CLOSED);
    CSkinWindow::OnFinalMessage(hWnd);
}

}  // namespace veltro
