// The main window's layout, its two lists, the dial pad, the own display, the current call's
// call-log record, the presence merge and the item actions.
#include <algorithm>

#include "client/biz/BizExports.h"
#include "client/call/VideoDialog.h"
#include "client/common/TextHelpers.h"
#include "client/frame/MainFrameWnd.h"
#include "client/lists/CallLogsListUI.h"
#include "client/lists/FriendsListUI.h"
#include "client/lists/RowControls.h"
#include "client/mainframe/MainFrameEnv.h"
#include "client/mainframe/SubWindows.h"
#include "platform/ui/CButtonUI.h"
#include "platform/ui/CEditUI.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/TrayIcon.h"

namespace veltro {

using lumavo::client::CallLogsListUI;
using lumavo::client::FriendsListUI;
using lumavo::client::kOfflineGroup;
using lumavo::client::kOnlineGroup;

namespace {

constexpr uint32_t kHintColour = 0xFFA7A6AA;
constexpr uint32_t kTextColour = 0xFF000000;
constexpr int kCallStateConnected = 3;
constexpr size_t kMaxDialDigits = 11;

// The empty text is ruled out here, so an empty dial field does not count as a number.
bool AllDigits(const std::string& text) { return !text.empty() && IsAllDigits(text); }

}  // namespace

// The two item delegates: the same four operations mean different things for the two lists.
class CMainFrameWnd::ContactDelegate : public lumavo::client::IContactItemDelegate {
public:
    // Contact rows act on video call and delete; the other two operations do nothing. The frame
    // owns the delegate, so the reference stays valid for the delegate's life.
    explicit ContactDelegate(CMainFrameWnd& frame) : m_frame(frame) {}
    void OnItemLogo(int) override {}
    void OnItemVideoCall(int index) override { m_frame.OnContactVideoCall(index); }
    void OnItemIpCall(int) override {}
    void OnItemDelete(int index) override { m_frame.OnContactDelete(index); }

private:
    CMainFrameWnd& m_frame;
};

// Video call and IP call both dial the record's number through OnCallLogDial, so the two buttons
// have the same effect here.
class CMainFrameWnd::CallLogDelegate : public lumavo::client::ICallLogItemDelegate {
public:
    explicit CallLogDelegate(CMainFrameWnd& frame) : m_frame(frame) {}
    void OnItemLogo(int) override {}
    void OnItemVideoCall(int index) override { m_frame.OnCallLogDial(index); }
    void OnItemIpCall(int index) override { m_frame.OnCallLogDial(index); }
    void OnItemDelete(int index) override { m_frame.OnCallLogDelete(index); }

private:
    CMainFrameWnd& m_frame;
};

// The delegates receive *this while the frame is still being built, which works because they
// merely store the reference.
CMainFrameWnd::CMainFrameWnd()
    : m_contactDelegate(std::make_unique<ContactDelegate>(*this)),
      m_callLogDelegate(std::make_unique<CallLogDelegate>(*this)) {
    g_pMainFrame = this;
    // Contact and call-log rows show the avatars the service's pictures were stored as.
    lumavo::client::SetRowAvatarSource([](const std::string& url, const std::string& id, bool faded) {
        // The lambda captures nothing, so the rows may go on using it after this window is gone.
        const std::string path = mainenv::MakeAvatarPath(url, id);
        return faded ? mainenv::MakeFadedImageAttr(path) : mainenv::MakeImageAttr(path);
    });
}

CMainFrameWnd::~CMainFrameWnd() {
    // The call window is ended explicitly here, while the two slots below are merely emptied.
    DestroyCallWindow();
    // The windows it owns (expiry, remark editor) ended before it, as the kit ends owned windows.
    for (SubWindow kind : {SubWindow::Expired, SubWindow::Remark}) SubWindowSlot(kind) = nullptr;
    // The comparison keeps a pointer that another frame has stored in the meantime.
    if (g_pMainFrame == this) g_pMainFrame = nullptr;
}

// Caches the skin's controls for the other methods. dynamic_cast gives null for a control of
// another type, so the methods below test the pointers before use.
void CMainFrameWnd::FindControls() {
    m_logo = dynamic_cast<lumavo::ui::CButtonUI*>(m_pm.FindControl("logo"));
    m_description = m_pm.FindControl("description");
    m_username = m_pm.FindControl("username");
    m_dialingView = m_pm.FindControl("dialing_view");
    m_newMessagePart = m_pm.FindControl("newmessage_part");
    m_newHot = m_pm.FindControl("newhotbtn");
    m_input = dynamic_cast<lumavo::ui::CEditUI*>(m_pm.FindControl("input_edit"));
    m_noticeView = m_pm.FindControl("noticeinfo_view");
    m_noticeText = m_pm.FindControl("noticeinfo_text");
    m_contactBtn = dynamic_cast<lumavo::ui::CButtonUI*>(m_pm.FindControl("contact_btn"));
    m_callLogBtn = dynamic_cast<lumavo::ui::CButtonUI*>(m_pm.FindControl("calllog_btn"));
    m_rightPart = m_pm.FindControl("right_part");
}

// The two lists are looked up on each call instead of being cached by FindControls, so callers
// must test the result.
FriendsListUI* CMainFrameWnd::FriendList() const { return dynamic_cast<FriendsListUI*>(m_pm.FindControl("friend_list")); }

CallLogsListUI* CMainFrameWnd::CallLogList() const {
    return dynamic_cast<CallLogsListUI*>(m_pm.FindControl("calllog_list"));
}

// First stage of the window's set-up: finds the controls, loads the contacts and subscribes to
// notices. The contact rows are not built here; OnWindowInit does that through RefreshContactList.
void CMainFrameWnd::InitLayout() {
    m_bPresenceSeen = false;
    m_bPendingOrderCheck = true;
    FindControls();
    if (m_input) {
        // The placeholder is the field's grey hint; every text the field holds is black.
        m_input->SetTextColor(kTextColour);
        m_input->SetBkColor(0xFFFFFFFF);
        m_input->SetHintText(kDialPlaceholder, kHintColour);
    }
    if (m_rightPart) m_rightPart->SetVisible(true);
    if (auto* description = dynamic_cast<lumavo::ui::CRichEditUI*>(m_description)) description->SetReadOnly(true);
    if (m_noticeView) m_noticeView->SetVisible(false);
    if (m_newHot) m_newHot->SetText("N");
    SetTabPictures(false);
    // m_nTab is 1 for the call log and 2 for the contacts. With 3, RefreshContactList shows the
    // contact list but leaves the call-log list's visibility alone.
    m_nTab = 3;
    LoadContacts();
    RefreshUnreadBadge();
    // Subscribed before the order query, so a notice sent during the query already finds the
    // window listening.
    SubscribeNotices();
    if (IAccountService* account = bizlib::GetAccountSvc()) account->QueryOrderList();
}

// Second stage, which needs InitLayout to have run: without it the cached controls are null, so
// the tab pictures are skipped, and m_allContacts is empty, so the list shows no rows.
void CMainFrameWnd::OnWindowInit() {
    AddTrayIcon();
    if (IAccountService* account = bizlib::GetAccountSvc()) account->GetAccount();
    if (m_newMessagePart) m_newMessagePart->SetVisible(true);
    m_nTab = 2;
    SetTabPictures(true);
    RefreshContactList();
    if (CallLogsListUI* calls = CallLogList()) calls->SetVisible(false);
    if (m_dialingView) m_dialingView->SetVisible(true);
    // Built hidden in advance, so that ShowCallWindow has a window to show when a call comes.
    CreateCallWindow();
    if (IAccountService* account = bizlib::GetAccountSvc()) account->QueryActivityList();
    // Set before the check starts, so the check already sees the flag.
    g_bSilentUpdateCheck = true;
    CheckForUpdate();
}

// Sets both buttons together, so one shows its pushed picture and the other its normal one.
void CMainFrameWnd::SetTabPictures(bool contactsFront) {
    if (m_contactBtn) m_contactBtn->SetNormalImage(contactsFront ? "tab_contact_pushed.png" : "tab_contact_normal.png");
    if (m_callLogBtn) m_callLogBtn->SetNormalImage(contactsFront ? "tab_calllog_normal.png" : "tab_calllog_pushed.png");
}

void CMainFrameWnd::ShowContactsTab() {
    if (m_newMessagePart) m_newMessagePart->SetVisible(true);
    // Must be set before RefreshContactList, which reads it to decide whether the list becomes
    // visible.
    m_nTab = 2;
    SetTabPictures(true);
    RefreshContactList();
    if (CallLogsListUI* calls = CallLogList()) calls->SetVisible(false);
}

// Mirror of ShowContactsTab. RefreshCallLogList makes its list visible only when m_nTab is already
// 1, hence the assignment before the call.
void CMainFrameWnd::ShowCallLogTab() {
    if (m_newMessagePart) m_newMessagePart->SetVisible(false);
    m_nTab = 1;
    SetTabPictures(false);
    if (FriendsListUI* friends = FriendList()) friends->SetVisible(false);
    RefreshCallLogList();
}

void CMainFrameWnd::LoadContacts() {
    // Cleared first, so a missing service leaves an empty list instead of old contacts.
    m_allContacts.clear();
    if (IContactService* contacts = bizlib::GetContactSvc()) contacts->GetAllContacts(m_allContacts);
}

// Splits m_allContacts into online and offline copies and rebuilds the rows from them. The service
// is not asked; call LoadContacts first when the stored contacts have changed. Both vectors are
// refilled even if the list control is missing.
void CMainFrameWnd::RefreshContactList() {
    m_onlineContacts.clear();
    m_offlineContacts.clear();
    for (const ContactInfo& contact : m_allContacts) {
        (contact.presence == 0 ? m_onlineContacts : m_offlineContacts).push_back(contact);
    }
    FriendsListUI* list = FriendList();
    if (!list) return;
    list->RemoveAll();
    list->SetItemDelegate(m_contactDelegate.get());
    // On the call-log tab neither branch runs, so a refresh in the background rebuilds the rows
    // without bringing the contacts to the front.
    if (m_nTab == 2) {
        list->SetVisible(true);
        if (CallLogsListUI* calls = CallLogList()) calls->SetVisible(false);
    } else if (m_nTab == 3) {
        list->SetVisible(true);
    }
    if (m_allContacts.empty()) return;
    // Adds a title row with index -1 and the group's contacts beneath it; an empty group gets no
    // title. The contact nodes carry the group's text too, which OnItemRightClick uses to tell the
    // groups apart.
    const auto addGroup = [list](const std::vector<ContactInfo>& group, const char* text, int firstIndex) {
        if (group.empty()) return;
        lumavo::client::ListTreeNode* title = list->AddNode(nullptr, text, nullptr, -1);
        if (!title) return;
        for (size_t i = 0; i < group.size(); ++i) {
            list->AddNode(&group[i], text, title, firstIndex + static_cast<int>(i));
        }
    };
    addGroup(m_onlineContacts, kOnlineGroup, 0);
    // Offline indices continue after the online ones: with 2 online and 3 offline contacts the
    // offline rows get 2, 3 and 4. OnContactVideoCall and OnContactDelete rely on this numbering.
    addGroup(m_offlineContacts, kOfflineGroup, static_cast<int>(m_onlineContacts.size()));
}

// Reloads the records and rebuilds the rows in one go, so that a row's index is its record's place
// in m_callLogs. The dial, delete and right-click handlers index the vector with it. If the list
// control is missing, the old records stay.
void CMainFrameWnd::RefreshCallLogList() {
    CallLogsListUI* list = CallLogList();
    if (!list) return;
    list->RemoveAll();
    list->SetItemDelegate(m_callLogDelegate.get());
    // Visibility changes only while the call-log tab is in front, so EndCallLog can refresh the
    // rows without switching tabs.
    if (m_nTab == 1) {
        if (FriendsListUI* friends = FriendList()) {
            list->SetVisible(true);
            friends->SetVisible(false);
            SetTabPictures(false);
        }
    }
    m_callLogs.clear();
    if (ICallLogService* calls = bizlib::GetCallLogSvc()) calls->GetCallLogPage(m_callLogs, 0, 100);
    for (size_t i = 0; i < m_callLogs.size(); ++i) list->AddNode(m_callLogs[i], static_cast<int>(i));
}

// Dials the field's number, or recalls the last one when the field is empty. A recall fills the
// field and stops, so dialling it takes a second press. Text with other characters than digits is
// dropped without a message.
void CMainFrameWnd::DialNumber() {
    if (!m_input) return;
    m_dialText = TrimBlanks(m_input->GetText());
    if (m_dialText.empty() || m_dialText == kDialPlaceholder) {
        const std::string last = mainenv::LoadOwnUser().lastCallNumber;
        // No last number: the field stays empty and shows its hint, never as text.
        ShowDialText(last);
        return;
    }
    if (!AllDigits(m_dialText)) return;
    // Checked after the digit test, so the message appears for real numbers only: 11 digits pass,
    // 12 do not.
    if (m_dialText.size() > kMaxDialDigits) {
        ShowNoticeText("所拨号码不能超过11位");
        return;
    }
    ClearNotice();
    mainenv::MakeCall(m_dialText);
    // Saved whatever MakeCall answered, so a failed call can be recalled too. m_dialText also
    // stays set, because BeginCallLog takes the outgoing number from it.
    mainenv::SaveLastCallNumber(m_dialText);
}

// Changes the field but not m_dialText; DialNumber reads the number back from the field.
void CMainFrameWnd::ShowDialText(const std::string& number) {
    if (!m_input) return;
    if (!number.empty()) m_input->SetFont(2);  // shown as typed digits are
    m_input->SetText(number);
}

// On gaining focus, a placeholder held as text is removed and the typing font is set. On losing
// it, a number stays as it is, while other text, including an empty field, is cleared and gets the
// first font back.
void CMainFrameWnd::OnDialFocus(bool gained) {
    if (!m_input) return;
    const std::string text = m_input->GetText();
    if (gained) {
        if (text == kDialPlaceholder) m_input->SetText("");
        if (AllDigits(text) || text.empty() || text == kDialPlaceholder) m_input->SetFont(2);
    } else if (!AllDigits(text)) {
        m_input->SetFont(0);
        m_input->SetText("");  // the grey hint shows again
    }
}

void CMainFrameWnd::ShowNoticeText(const std::string& text) {
    if (m_noticeText) m_noticeText->SetText(text);
    // An empty text hides the whole notice area.
    if (m_noticeView) m_noticeView->SetVisible(!text.empty());
}

void CMainFrameWnd::ShowOwnName(const std::string& nickname, const std::string& keloNumber) {
    if (!m_username) return;
    // Nickname "Anna" with number "123" gives "Anna(123)"; an empty nickname, or one equal to the
    // number, gives "123" without a repeat.
    m_username->SetText(!nickname.empty() && nickname != keloNumber ? nickname + "(" + keloNumber + ")" : keloNumber);
}

void CMainFrameWnd::RefreshOwnInfo() {
    const mainenv::OwnUser user = mainenv::LoadOwnUser();
    ShowOwnName(user.nickname, user.keloNumber);
    if (m_description) m_description->SetText(user.signature);
    SetOwnAvatar(mainenv::MakeAvatarPath(user.headUrl, user.userId));
}

void CMainFrameWnd::SetOwnAvatar(const std::string& path) {
    // The kit reads a picture file each time it is set, so a changed file is shown anew.
    const std::string image = mainenv::MakeImageAttr(path);
    // Without a picture file the image text is empty and the button keeps the picture it has.
    if (!m_logo || image.empty()) return;
    // The same picture goes to each of the button's states, so the avatar does not change under
    // the mouse.
    m_logo->SetNormalImage(image);
    m_logo->SetBkImage(image);
    m_logo->SetHotImage(image);
    m_logo->SetPushedImage(image);
}

// Starts a fresh record for the current call and stores it with the service. EndCallLog completes
// this same m_currentCall, so the two must run as a pair, in this order.
void CMainFrameWnd::BeginCallLog(const Notice& notice) {
    m_currentCall = CallLogInfo();
    // An incoming call brings its number in the notice; an outgoing one uses what DialNumber read.
    m_currentCall.number = m_bIncoming ? notice.text : m_dialText;
    m_currentCall.callType = m_bIncoming ? 1 : 0;
    // The casts keep the low 32 bits of the 64-bit clock, the width of the record's field.
    m_currentCall.startTime = static_cast<int32_t>(static_cast<uint32_t>(mainenv::NowSeconds()));
    // The returned id is what EndCallLog later updates the stored record by.
    if (ICallLogService* calls = bizlib::GetCallLogSvc()) m_currentCall.id = calls->AddCallLog(m_currentCall);
}

void CMainFrameWnd::EndCallLog() {
    m_currentCall.endTime = static_cast<int32_t>(static_cast<uint32_t>(mainenv::NowSeconds()));
    // Counted from BeginCallLog: a start of 1000 and an end of 1065 give 65 seconds.
    m_currentCall.duration = m_currentCall.endTime - m_currentCall.startTime;
    ICallLogService* calls = bizlib::GetCallLogSvc();
    // The rows are rebuilt only when the service reports 0, because otherwise the stored records
    // have not taken the new times.
    if (calls && calls->UpdateCallLog(m_currentCall.id, m_currentCall) == 0) RefreshCallLogList();
}

// Updates presence and device type of the contacts whose number matches and skips unknown numbers.
// Only m_allContacts changes; the rows and the two group vectors follow at the next
// RefreshContactList.
void CMainFrameWnd::MergePresence(const std::vector<PresenceInfo>& presences) {
    for (const PresenceInfo& entry : presences) {
        const auto it = std::find_if(m_allContacts.begin(), m_allContacts.end(),
                                     [&](const ContactInfo& c) { return c.keloNumber == entry.number; });
        if (it == m_allContacts.end()) continue;
        // Copied before the erase, which invalidates the iterator. An updated contact moves to the
        // end: a, b, c with an entry for b becomes a, c, b, so positions change with each merge.
        ContactInfo contact = *it;
        contact.presence = entry.presence;
        contact.deviceType = entry.deviceType;
        m_allContacts.erase(it);
        m_allContacts.push_back(std::move(contact));
    }
}

void CMainFrameWnd::PutNumberAndDial(const std::string& number) {
    ShowDialText(number);
    // During a connected call the number is just placed in the field. In other states DialNumber
    // reads it back and applies its own checks.
    if (mainenv::CallState() != kCallStateConnected) DialNumber();
}

void CMainFrameWnd::OnContactVideoCall(int index) {
    // Only online contacts can be called: with 2 of them, index 2 is the first offline contact and
    // is ignored. The negative test must precede the cast, which would turn -1 into a huge value.
    if (index < 0 || static_cast<size_t>(index) >= m_onlineContacts.size()) return;
    PutNumberAndDial(m_onlineContacts[static_cast<size_t>(index)].keloNumber);
}

void CMainFrameWnd::OnContactDelete(int index) {
    if (index < 0) return;
    const size_t online = m_onlineContacts.size();
    // With 2 online contacts, index 3 is not below 2, so 3 - 2 = 1 picks the second offline
    // contact.
    const size_t at = static_cast<size_t>(index);
    if (at < online) {
        AskDeleteContact(m_onlineContacts[at]);
    } else if (at - online < m_offlineContacts.size()) {
        AskDeleteContact(m_offlineContacts[at - online]);
    }
}

void CMainFrameWnd::OnCallLogDial(int index) {
    if (index < 0 || static_cast<size_t>(index) >= m_callLogs.size()) return;
    PutNumberAndDial(m_callLogs[static_cast<size_t>(index)].number);
}

void CMainFrameWnd::OnCallLogDelete(int index) {
    if (index < 0 || static_cast<size_t>(index) >= m_callLogs.size()) return;
    // A copy, because RefreshCallLogList clears m_callLogs. Deletion goes by number, so other
    // records with the same number disappear as well.
    const std::string number = m_callLogs[static_cast<size_t>(index)].number;
    if (ICallLogService* calls = bizlib::GetCallLogSvc()) calls->DeleteCallLogsByNumber(number);
    RefreshCallLogList();
}

// Shared by the row button and the menu. The argument may refer into a group vector that a refresh
// empties, so it is not used once the question has been asked. An empty id is refused before
// asking.
void CMainFrameWnd::AskDeleteContact(const ContactInfo& contact) {
    if (contact.id.empty()) return;
    const std::string id = contact.id;  // the vectors are refilled below
    if (lumavo::ui::MessageBox(GetHWND(), "您确定要删除该好友么", "提示",
                               lumavo::ui::MB_YESNO | lumavo::ui::MB_ICONQUESTION) != lumavo::ui::IDYES) {
        return;
    }
    IContactService* contacts = bizlib::GetContactSvc();
    if (contacts) contacts->DeleteContact(id);
    // Reload, then rebuild: RefreshContactList works from m_allContacts and would otherwise show
    // the deleted contact again. Sync comes last, once the window has been updated.
    LoadContacts();
    RefreshContactList();
    if (contacts) contacts->Sync();
}

// Uses the copy taken at the right click, which stays valid when the lists are rebuilt in between.
void CMainFrameWnd::DeleteSelectedContact() { AskDeleteContact(m_selectedContact); }

void CMainFrameWnd::DeleteSelectedCallLogs() {
    // After a right click in the call log the key is a number; after one on a contact it is that
    // contact's id. This method therefore belongs to the call-log menu.
    if (m_selectedKey.empty()) return;
    if (ICallLogService* calls = bizlib::GetCallLogSvc()) calls->DeleteCallLogsByNumber(m_selectedKey);
    RefreshCallLogList();
}

// Finds what was clicked, stores it as the selection for the menu commands and picks the menu's
// number. The visible contact list takes precedence, but when both lists are visible the click is
// ambiguous and is ignored.
void CMainFrameWnd::OnItemRightClick(const TNotifyUI& msg) {
    FriendsListUI* friends = FriendList();
    CallLogsListUI* calls = CallLogList();
    const bool contactMenu = friends && friends->IsVisible();
    if (contactMenu && calls && calls->IsVisible()) return;
    lumavo::ui::CListUI* list = contactMenu ? static_cast<lumavo::ui::CListUI*>(friends) : calls;
    if (!list) return;
    const int row = list->GetItemIndex(msg.pSender);
    if (row < 0) return;
    if (contactMenu) {
        const auto* node = reinterpret_cast<const lumavo::client::ListTreeNode*>(list->GetItemAt(row)->GetTag());
        // Group titles have no contact behind them and so no menu.
        if (!node || node->folder) return;
        // The row's place under its title gives the contact of that group.
        const auto& siblings = node->parent->children;
        // The row number would not do, since titles occupy rows too. With 2 online and 1 offline
        // contact under open titles, the offline one is in row 4 but has place 0 under its title.
        // Places match the group vector because RefreshContactList adds the nodes in its order.
        const auto it = std::find_if(siblings.begin(), siblings.end(), [node](const auto& c) { return c.get() == node; });
        const size_t at = static_cast<size_t>(it - siblings.begin());
        const std::vector<ContactInfo>& group = node->text == kOfflineGroup ? m_offlineContacts : m_onlineContacts;
        if (at >= group.size()) return;
        m_selectedContact = group[at];
        m_selectedKey = m_selectedContact.id;
        m_selectedKelo = m_selectedContact.keloNumber;
        m_nMenuId = 130;
    } else {
        // The call log has no titles, so the row number is the record's index directly.
        if (static_cast<size_t>(row) >= m_callLogs.size()) return;
        m_selectedKey = m_callLogs[static_cast<size_t>(row)].number;
        m_nMenuId = 129;
    }
    // The selection above is stored in either case; the menu itself waits for m_bPresenceSeen,
    // which InitLayout resets.
    if (m_bPresenceSeen) ShowXmlMenu(msg);
}

// Does nothing when a call window exists, so repeated calls are harmless. The slot is filled only
// after creation has succeeded, and a window that could not be created is deleted here.
void CMainFrameWnd::CreateCallWindow() {
    CWindowWnd*& slot = SubWindowSlot(SubWindow::Call);
    if (slot) return;
    auto* window = new CVideoDialog(CallWindowUserOfRecord());
    if (window->CreateHidden()) {
        slot = window;
    } else {
        delete window;
    }
}

void CMainFrameWnd::DestroyCallWindow() {
    CWindowWnd*& call = SubWindowSlot(SubWindow::Call);
    if (!call) return;
    call->DestroyWindow();
    // Emptied so that a later CreateCallWindow can build a new window and ShowCallWindow does not
    // use the old one.
    call = nullptr;
}

void CMainFrameWnd::ShowCallWindow() {
    // The cast relies on CreateCallWindow, which puts a CVideoDialog into this slot.
    if (auto* call = static_cast<CVideoDialog*>(SubWindowSlot(SubWindow::Call))) call->ShowForCall();
    ShowWindow(false, false);
}

void CMainFrameWnd::RefreshUnreadBadge() {
    if (!m_newHot) return;
    const int count = mainenv::UnreadCount();
    // A count of 0 hides the badge and leaves its old text, which is replaced before the badge is
    // of use again.
    m_newHot->SetVisible(count != 0);
    if (count != 0) m_newHot->SetText(std::to_string(count));
}

}  // namespace veltro
