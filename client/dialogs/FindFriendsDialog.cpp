/*
 * Runs a search window whose list is filled by notices. InitWindow subscribes and requests
 * messages, Search sends a query, and OnNotice replaces m_results and rebuilds the tiles.
 * OnItemAdd copies the chosen entry to m_current and posts the message that opens the invitation
 * window, which reports back through WM_FINDFRIENDS_EVENT. Two file-level pointers track the open
 * search window and its invitation.
 */
#include "client/dialogs/FindFriendsDialog.h"

#include <filesystem>

#include "biz/include/IMessageService.h"
#include "biz/include/Notice.h"
#include "client/biz/BizExports.h"
#include "client/common/ChildEvents.h"
#include "client/common/ImagePaths.h"
#include "client/common/TextHelpers.h"
#include "client/user/BeanUserInfo.h"
#include "client/dialogs/AddFriendDialog.h"
#include "client/dialogs/SubWindowOpeners.h"
#include "client/lists/FindFriendListUI.h"
#include "platform/ui/CButtonUI.h"
#include "platform/ui/CContainerUI.h"
#include "platform/ui/CEditUI.h"
#include "platform/ui/FrameWidget.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WindowRegistry.h"

namespace veltro {

namespace {

// Set by the constructor and cleared by CloseSearch or the destructor, whichever runs first.
CFindFriendsDialog* g_pFindFriends = nullptr;
AddFriendDialog* g_pAddFriend = nullptr;

constexpr const char* kFindHint = "请输入对方的视频号/手机号";
constexpr const char* kNoSuchAccount = "未查到该账户";
constexpr const char* kInvalidAccount = "输入查找帐号不是合法帐号，请重新输入";
constexpr uint32_t kFindHintColour = 0xA7A6AA;
// Opens the invitation window for the current record, outside any tile's event handling.
constexpr UINT WM_OPEN_ADD_FRIEND = WM_USER + 2110;

// The avatar's image attribute of a result, or empty.
std::string ResultAvatarAttr(const ContactInfo& contact) {
    if (contact.headUrl.empty()) return std::string();
    const std::string path = CImagePaths::Instance().MakeAvatarPath(contact.headUrl, contact.userId);
    // The picture may not be on disk yet. A later download notice rebuilds the list and repeats
    // this check.
    if (path.empty() || !std::filesystem::exists(path)) return std::string();
    return CImagePaths::Instance().MakeImageAttr(path).value_or(std::string());
}

void SetButtonImages(CButtonUI* button, const std::string& attr) {
    // An empty attribute leaves the button's present images in place.
    if (!button || attr.empty()) return;
    button->SetNormalImage(attr);
    button->SetHotImage(attr);
    button->SetPushedImage(attr);
}

}  // namespace

CFindFriendsDialog::CFindFriendsDialog() { g_pFindFriends = this; }

CFindFriendsDialog::~CFindFriendsDialog() {
    // CloseSearch may already have cleared the pointer and a newer window may have set it, so only
    // this window's own entry is removed.
    if (g_pFindFriends == this) g_pFindFriends = nullptr;
    g_pAddFriend = nullptr;
}

CFindFriendsDialog* CFindFriendsDialog::Current() { return g_pFindFriends; }

AddFriendDialog* CFindFriendsDialog::OpenInvitation() { return g_pAddFriend; }

void CFindFriendsDialog::InitWindow() {
    if (CControlUI* logo = m_pm.FindControl("logo_find")) logo->SetMouseEnabled(false);
    if (auto* description = Find<CRichEditUI>("description")) description->SetReadOnly(true);
    if (auto* edit = Find<CEditUI>("findFriend_edit")) {
        edit->SetTextColor(0);
        edit->SetHintText(kFindHint, kFindHintColour);  // grey while the field is empty, never its text
    }
    // Subscribed before the request below, so that its answer cannot arrive unheard.
    m_notices.Subscribe(*this, {NOTICE_MESSAGE_FILE_DOWNLOADED, NOTICE_DOWNLOAD_FILE_SUCCESS,
                                NOTICE_SEARCH_ACCOUNT_SUCCESS, NOTICE_SEARCH_ACCOUNT_FAILED,
                                NOTICE_FRIEND_REQUESTS});
    if (IMessageService* messages = bizlib::GetMessageSvc()) messages->GetMessages();
    const std::string number = OwnNumber();
    const std::string nickname = g_pUserInfo ? g_pUserInfo->nickName : std::string();
    // Nickname "Ann" with number 12345678 shows as "Ann(12345678)". An empty nickname, or one
    // equal to the number, shows the number alone.
    SetText("username", !nickname.empty() && nickname != number ? nickname + "(" + number + ")" : number);
    SetText("description", g_pUserInfo ? g_pUserInfo->signature : std::string());
}

void CFindFriendsDialog::Search() {
    m_searchText = TrimBlanks(GetText("findFriend_edit"));
    if (m_searchText.empty() || m_searchText == kFindHint) {
        MessageBox(GetHWND(), "请先输入需要查找好友的账号，然后再点击查找", "提示", MB_ICONINFORMATION);
        return;
    }
    if (!IsAllDigits(m_searchText)) {
        MessageBox(GetHWND(), kInvalidAccount, "提示", MB_ICONINFORMATION);
        return;
    }
    // The length picks the kind of search: 8 digits, such as 12345678, go out as "kelo", 9 to 11
    // digits as "security", and 7 or 12 digits are refused without a query.
    if (m_searchText.size() == 8) {
        m_searchKind = "kelo";
    } else if (m_searchText.size() >= 9 && m_searchText.size() <= 11) {
        m_searchKind = "security";
    } else {
        MessageBox(GetHWND(), kInvalidAccount, "提示", MB_ICONINFORMATION);
        return;
    }
    // The result comes later, as a success or failure notice handled in OnNotice.
    if (IAccountService* account = bizlib::GetAccountSvc()) account->SearchAccount(m_searchKind, m_searchText, 0);
}

void CFindFriendsDialog::Clean() {
    auto* edit = Find<CEditUI>("findFriend_edit");
    if (!edit || edit->ShowsHint()) return;
    edit->SetText("");
    // With no find click since the last clean, only the edit is emptied and the list stays.
    if (!m_searched) return;
    m_searched = false;
    // The search's result goes at once; the friend requests come back with their notice.
    m_results.clear();
    RebuildList();
    if (IMessageService* messages = bizlib::GetMessageSvc()) messages->GetMessages();
}

// Recreates every tile from m_results, so that tile i shows entry i. Each change to m_results must
// be followed by this call, or the indexes held by the buttons would point at other entries.
void CFindFriendsDialog::RebuildList() {
    auto* list = Find<lumavo::client::FindFriendListUI>("find_friend_list");
    if (!list) return;
    list->SetItemDelegate(this);
    list->RemoveAll();
    for (size_t i = 0; i < m_results.size(); ++i) {
        const ContactInfo& result = m_results[i];
        CDialogBuilder builder;
        CControlUI* tile = builder.Create("find_friend_list_item.xml", nullptr, nullptr, nullptr);
        if (!tile) {
            // If one tile cannot be built the list is emptied, so a partial list is not shown.
            list->RemoveAll();
            return;
        }
        // Looks inside this tile only, because the same control names occur in every tile. Gives
        // null when the name is absent.
        auto child = [tile](const char* name) -> CControlUI* {
            for (QWidget* widget : tile->findChildren<QWidget*>()) {
                auto* control = dynamic_cast<CControlUI*>(widget);
                if (control && control->GetName() == name) return control;
            }
            return nullptr;
        };
        if (CControlUI* nickname = child("nickname")) nickname->SetText(result.nickname);
        if (CControlUI* number = child("description_text")) number->SetText(result.keloNumber);
        if (CControlUI* phone = child("phonenumber_text")) phone->SetText(result.phone);
        auto* logo = dynamic_cast<CButtonUI*>(child("logo"));
        SetButtonImages(logo, ResultAvatarAttr(result));
        CControlUI* add = child("addfriends_btn");
        CControlUI* prompt = child("prompt_text");
        const int index = static_cast<int>(i);
        // Both buttons carry the tile's position in m_results as text, "0" for the first.
        for (CControlUI* button : {add, static_cast<CControlUI*>(logo)}) {
            if (button) button->SetUserData(std::to_string(index));
        }
        list->BindAddButton(add);
        list->BindLogoButton(logo);
        // State 0 turns the add button into a disabled "added" mark and 3 turns it into "accept".
        // States 1 and 2 change only the prompt, and any other value keeps the texts from the
        // skin.
        switch (result.friendState) {
        case 0:
            if (add) {
                add->SetText("已添加");
                add->SetMouseEnabled(false);
            }
            break;
        case 1:
            if (prompt) prompt->SetText("请求添加您为好友");
            break;
        case 2:
            if (prompt) prompt->SetText("");
            break;
        case 3:
            if (add) add->SetText("接受");
            if (prompt) prompt->SetText("对方邀请添加您为好友");
            break;
        default:
            break;
        }
        list->Add(tile);
        m_pm.InitControls(tile);
    }
}

void CFindFriendsDialog::OnItemAdd(int index) {
    // Rejects an index that no longer fits the current results.
    if (index < 0 || static_cast<size_t>(index) >= m_results.size()) return;
    // A copy, because a notice may replace m_results before the posted message is handled.
    m_current = m_results[static_cast<size_t>(index)];
    // A missing name is filled from the nickname, or from the number when the nickname is empty
    // too.
    if (m_current.name.empty()) m_current.name = m_current.nickname.empty() ? m_current.keloNumber : m_current.nickname;
    m_current.id.clear();
    IContactService* contacts = bizlib::GetContactSvc();
    // A result of 0 means the number is already among the contacts, so no invitation is opened.
    if (contacts && contacts->FindContact("kelo", m_current.keloNumber) == 0) {
        MessageBox(GetHWND(), "对方已经是您的好友了，不用重复添加了", "提示", MB_ICONINFORMATION);
        return;
    }
    PostMessage(WM_OPEN_ADD_FRIEND);
}

void CFindFriendsDialog::OpenAddFriend() {
    // Only one invitation is open at a time. A further request raises it and leaves its target as
    // it was.
    if (g_pAddFriend) {
        BringWindowToTop(g_pAddFriend);
        return;
    }
    auto* window = new AddFriendDialog();
    window->SetMode(AddFriendDialog::kModeInviteAndAdd);
    if (!window->Create(nullptr, "Lumavo", kPlainWindowStyle, 0)) {
        delete window;
        return;
    }
    // Set before ShowModal, because messages handled during the modal loop, such as a click on the
    // search window's close button, read this pointer.
    g_pAddFriend = window;
    window->ShowInvitation(m_current.nickname, OwnCardName());
    window->SetAvatar(ResultAvatarAttr(m_current));
    window->SetTarget(OwnNumber(), m_current);
    window->CenterWindow();
    // Kept because the window object may be gone once ShowModal returns. After that only the
    // handle and the pointer's value are tested, and the object is not touched.
    const HWND handle = window->GetHWND();
    window->ShowModal();
    // Ended, also when a search destroyed it; a loop ended by WM_QUIT leaves the window open.
    if (!IsWindow(handle) && g_pAddFriend == window) g_pAddFriend = nullptr;
}

void CFindFriendsDialog::MarkAdded() {
    // A search result is a single tile, so finding the button by name is enough. In a list of
    // several requests the name would fit more than one tile.
    if (!m_searched) return;
    CControlUI* add = m_pm.FindControl("addfriends_btn");
    if (!add) return;
    add->SetText("已添加");
    add->SetBkColor(0xFFC6C6C6);
    add->SetMouseEnabled(false);
}

void CFindFriendsDialog::OnNotice(int type, const Notice& notice) {
    switch (type) {
    case NOTICE_SEARCH_ACCOUNT_SUCCESS: {
        if (notice.users.empty()) {
            m_results.clear();
            RebuildList();
            MessageBox(GetHWND(), kNoSuchAccount, "提示", MB_ICONERROR);
            return;
        }
        const UserInfo& user = notice.users.front();
        m_current.keloNumber = user.keloNumber;
        m_current.name = user.nickname;
        m_current.nickname = user.nickname;
        m_current.phone = user.securityNumber;
        m_current.userId = user.uid;
        m_current.headUrl = user.headUrl;
        IMessageService* messages = bizlib::GetMessageSvc();
        // Without the message service the state falls back to 2, which shows an empty prompt and
        // leaves the add button usable.
        m_current.friendState = messages ? messages->GetRelation(m_current.keloNumber) : 2;
        // Only the first user found is listed, in place of whatever the list held before.
        m_results.assign(1, m_current);
        RebuildList();
        return;
    }
    case NOTICE_SEARCH_ACCOUNT_FAILED:
        m_results.clear();
        RebuildList();
        MessageBox(GetHWND(), kNoSuchAccount, "提示", MB_ICONERROR);
        return;
    case NOTICE_FRIEND_REQUESTS:
        m_results.clear();
        if (!notice.users.empty()) m_results = notice.contacts;
        RebuildList();
        return;
    case NOTICE_DOWNLOAD_FILE_SUCCESS:
        // The user's own avatar needs no rebuild. Any other file may be a picture that a tile was
        // still lacking.
        if (notice.extra != CImagePaths::Instance().GetOwnAvatarPath()) RebuildList();
        return;
    case NOTICE_MESSAGE_FILE_DOWNLOADED:
        RebuildList();
        return;
    default:
        return;
    }
}

void CFindFriendsDialog::CloseSearch() {
    // Notices stop first, so none is delivered to a closing window. The pointer is cleared before
    // Close, so that OpenFindFriendsWindow creates a new window instead of raising this one.
    m_notices.Unsubscribe();
    if (g_pFindFriends == this) g_pFindFriends = nullptr;
    Close();
}

void CFindFriendsDialog::Notify(TNotifyUI& msg) {
    if (!msg.pSender) return;
    const std::string& name = msg.pSender->GetName();
    if (msg.sType != "click") return;
    if (name == "closebtn") {
        if (g_pAddFriend) g_pAddFriend->Close();
        CloseSearch();
    } else if (name == "minbtn") {
        Minimize();
    } else if (name == "find_friend_bnt" || name == "findBtn") {
        // Set on every find click, even when Search then refuses the text, so the next Clean of a
        // filled field requests the messages again.
        m_searched = true;
        // An open invitation belongs to an earlier choice, so it is destroyed before the new
        // search starts.
        if (CWindowWnd* invitation = WindowRegistry::FindByClass("UIAddFriend")) invitation->DestroyWindow();
        Search();
    } else if (name == "clean_bnt") {
        Clean();
    } else if (name == "findFriend_edit") {
        FocusControl("findFriend_edit");
    }
}

LRESULT CFindFriendsDialog::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
    if (uMsg == WM_KEYDOWN && wParam == VK_RETURN) {
        // Enter is consumed here and does not start a search.
        bHandled = true;
    } else if ((uMsg == WM_KEYDOWN && wParam == VK_ESCAPE) ||
               (uMsg == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE)) {
        // Escape and the system close command share this path. Windows uses the low four bits of
        // the command itself, so they are masked off: 0xF063 still counts as SC_CLOSE, 0xF060.
        CloseSearch();
        bHandled = true;
    }
    return 0;
}

LRESULT CFindFriendsDialog::OnWindowMessage(UINT uMsg, WPARAM wParam, LPARAM, bool& handled) {
    handled = true;
    if (uMsg == WM_OPEN_ADD_FRIEND) {
        OpenAddFriend();
        return 0;
    }
    if (uMsg == WM_FINDFRIENDS_EVENT) {
        // The invitation posts this from its final message, so the pointer is dropped once that
        // window has ended.
        if (wParam == INVITE_WINDOW_CLOSED) g_pAddFriend = nullptr;
        if (wParam == INVITE_CONTACT_ADDED) MarkAdded();
        return 1;
    }
    handled = false;
    return 0;
}

void OpenFindFriendsWindow(HWND caller) {
    if (CFindFriendsDialog* open = CFindFriendsDialog::Current()) {
        BringWindowToTop(open);
        return;
    }
    auto* window = new CFindFriendsDialog();
    if (!window->Create(nullptr, "Lumavo", UI_WNDSTYLE_DIALOG, 0)) {
        delete window;
        if (caller) PostMessage(caller, WM_CLOSE);
        return;
    }
    window->CenterWindow();
    // Returns when the modal loop ends. The window is not used afterwards, as it may no longer
    // exist.
    window->ShowModal();
}

}  // namespace veltro
