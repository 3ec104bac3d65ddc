// CMainFrameWnd: the main window of a logged-in user (class "UIMainFrame", skin "main.xml",
// created 800 x 572): the own account at the top, the contact list and the call log (own list
// controls), the dial field, the notice bar and the unread badge; it follows the service's
// notices, lives in the tray, opens its menus and sub-windows, starts the updater and the
// feedback tool, and quits or logs out with a restart. Construction sets g_pMainFrame (the
// destructor clears it); creation builds the skin and publishes the class to the user's other
// processes for 3027 and the show request.
//
// Files: frame/MainFrameWnd.cpp (creation), mainframe/MainFrameLists.cpp (layout, lists, dial
// pad, item actions), mainframe/MainFrameNotices.cpp (service notices), mainframe/MainFrameShell.cpp
// (messages, tray, menus, sub-windows, launches, quit and logout). GUI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "biz/include/ICallLogService.h"
#include "biz/include/Notice.h"
#include "biz/include/ServiceRecords.h"
#include "client/frame/SkinWindow.h"
#include "client/lists/CDialogBuilderCallbackEx.h"
#include "client/lists/ItemDelegates.h"
#include "platform/ui/CMenuWnd.h"

namespace lumavo::ui {
class CButtonUI;
class CEditUI;
class CLabelUI;
class TrayIcon;
}  // namespace lumavo::ui
namespace lumavo::winmsg {
class IWindow;
}
namespace lumavo::client {
class FriendsListUI;
class CallLogsListUI;
}  // namespace lumavo::client

namespace veltro {

// Posted to "UIMainFrame" by the sub-windows: wParam is the event code.
inline constexpr UINT WM_MAINFRAME_CHILD_EVENT = WM_USER + 2105;  // 3129
// From the updater (another process) when the package is downloaded.
inline constexpr UINT WM_PACKAGE_DOWNLOADED = 3027;
inline constexpr UINT WM_TRAY_NOTIFY = 3026;

// Private messages of the main window.
inline constexpr UINT WM_MAIN_OPEN_SETTINGS = 11027;
inline constexpr UINT WM_MAIN_LOGOUT = 11030;
inline constexpr UINT WM_MAIN_ABOUT = 11041;
inline constexpr UINT WM_MAIN_RECHARGE = 11042;
inline constexpr UINT WM_MAIN_DELETE_CONTACT = 11045;
inline constexpr UINT WM_MAIN_SHARE_ALBUMS = 11046;
inline constexpr UINT WM_MAIN_EXPIRED = 11047;
inline constexpr UINT WM_MAIN_REMARK = 11049;
inline constexpr UINT WM_MAIN_EXIT_CONFIRM = 11050;

inline constexpr uint32_t WS_OVERLAPPEDWINDOW = 0x00CF0000;
inline constexpr int kMainFrameWidth = 800;
inline constexpr int kMainFrameHeight = 572;

inline constexpr const char* kDialPlaceholder = "输入视频号码/手机号码";

// The notice types the main window subscribes to, in order (62 and 63 are withdrawn as well).
inline constexpr int kMainFrameNotices[] = {51, 52, 46, 49, 57, 42, 21, 29, 30, 31, 32,
                                           33, 34, 35, 36, 37, 40, 41, 55, 56, 45, 60};

class CMainFrameWnd : public CSkinWindow, public IMenuHost {
public:
    CMainFrameWnd();
    ~CMainFrameWnd() override;

    // Creates the window as the login window does: no owner, "Lumavo", WS_VISIBLE |
    // WS_OVERLAPPEDWINDOW, 800 x 572, centred and shown.
    bool CreateAndShow();

    // Layout and lists.
    void OnWindowInit();
    void LoadContacts();
    void RefreshContactList();
    void RefreshCallLogList();
    void ShowContactsTab();
    void ShowCallLogTab();
    void DialNumber();
    void ShowNoticeText(const std::string& text);
    void ClearNotice() { ShowNoticeText(""); }
    void RefreshOwnInfo();
    void SetOwnAvatar(const std::string& path);
    void BeginCallLog(const Notice& notice);
    void EndCallLog();
    void MergePresence(const std::vector<PresenceInfo>& presences);
    void DeleteSelectedContact();
    void DeleteSelectedCallLogs();
    void ShowCallWindow();
    void RefreshUnreadBadge();

    // Item actions (the two delegates of the lists).
    void OnContactVideoCall(int index);
    void OnContactDelete(int index);
    void OnCallLogDial(int index);
    void OnCallLogDelete(int index);

    // Notices.
    void SubscribeNotices();
    void UnsubscribeNotices();
    void callBackSIPNotice(Notice* notice, int type);
    static void CancelAutoLogin();

    // Shell.
    void ShowXmlMenu(const TNotifyUI& msg);
    void OnMenuItemClick(int index) override;
    void ConfirmQuit();
    // The logout of message 11030 and of the menu (which also clears the saved user).
    void Logout(bool clearRecord);
    void QuitNow();
    void LogoutAndRestart();
    void CheckForUpdate();
    void actionDownloadPackage(const std::string& url, const std::string& hash);
    void OpenFeedback();
    // The settings window, with RefreshOwnInfo and LogoutAndRestart as its hooks.
    void OpenSettingsWindow();
    // The call window, created hidden once (by OnWindowInit) and shown by ShowCallWindow.
    void CreateCallWindow();
    // The call window goes with the main window and when the client quits.
    void DestroyCallWindow();
    void OpenForum();
    void MinimizeAndHide();

    // State the tests and the other windows read.
    int CurrentTab() const { return m_nTab; }
    const std::vector<ContactInfo>& AllContacts() const { return m_allContacts; }
    const std::vector<ContactInfo>& OnlineContacts() const { return m_onlineContacts; }
    const std::vector<ContactInfo>& OfflineContacts() const { return m_offlineContacts; }
    const std::vector<CallLogInfo>& CallLogs() const { return m_callLogs; }
    const CallLogInfo& CurrentCall() const { return m_currentCall; }
    bool PresenceSeen() const { return m_bPresenceSeen; }
    bool ExitAfterCall() const { return m_bExitAfterCall; }
    const std::string& SelectedKey() const { return m_selectedKey; }
    const ContactInfo& SelectedContact() const { return m_selectedContact; }
    int MenuId() const { return m_nMenuId; }
    const std::string& ReminderText() const { return m_reminderText; }
    bool HasTrayIcon() const { return m_tray != nullptr; }

protected:
    const char* GetWindowClassName() const override { return "UIMainFrame"; }
    const char* SkinFile() const override { return "main.xml"; }
    IDialogBuilderCallback* BuilderCallback() override { return &m_builderCallback; }
    void InitWindow() override;
    std::vector<std::string> CaptionExcludedClasses() const override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) override;
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    void Notify(TNotifyUI& msg) override;
    void OnDiscardMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

private:
    class ContactDelegate;
    class CallLogDelegate;

    void InitLayout();
    void FindControls();
    lumavo::client::FriendsListUI* FriendList() const;
    lumavo::client::CallLogsListUI* CallLogList() const;
    void SetTabPictures(bool contactsFront);
    void OnDialFocus(bool gained);
    // Puts a number (recalled or taken from a list) into the dial field as its text.
    void ShowDialText(const std::string& number);
    void OnItemRightClick(const TNotifyUI& msg);
    void AskDeleteContact(const ContactInfo& contact);
    void PutNumberAndDial(const std::string& number);
    void ShowOwnName(const std::string& nickname, const std::string& keloNumber);

    void OnAccountNotice(const Notice& notice);
    void OnCallDisconnected(const Notice& notice);
    void OnMakeCallResult(const Notice& notice);
    void OnConnectionStatus(const Notice& notice);
    void OnOrderList(const Notice& notice);
    void OnUpdateOffer(const Notice& notice);
    void OnPromotions(const Notice& notice);
    void AskForceLogin(const std::string& text);

    LRESULT OnSysCommand(WPARAM wParam, LPARAM lParam, bool& handled);
    void OnTrayEvent(LPARAM event);
    void OnTrayCommand(UINT id);
    void OnChildEvent(WPARAM code);
    void OnCloseButton();
    void AddTrayIcon();
    void RemoveTrayIcon();
    // The call-state question; true when the quit or logout goes on (no call, or OK).
    bool AskAboutRunningCall(bool& callRunning);

    lumavo::client::CDialogBuilderCallbackEx m_builderCallback;
    std::unique_ptr<ContactDelegate> m_contactDelegate;
    std::unique_ptr<CallLogDelegate> m_callLogDelegate;
    std::unique_ptr<lumavo::ui::TrayIcon> m_tray;

    // Controls.
    CControlUI* m_description = nullptr;
    CControlUI* m_username = nullptr;
    lumavo::ui::CButtonUI* m_logo = nullptr;
    CControlUI* m_dialingView = nullptr;
    CControlUI* m_newMessagePart = nullptr;
    CControlUI* m_newHot = nullptr;
    lumavo::ui::CEditUI* m_input = nullptr;
    CControlUI* m_noticeView = nullptr;
    CControlUI* m_noticeText = nullptr;
    lumavo::ui::CButtonUI* m_contactBtn = nullptr;
    lumavo::ui::CButtonUI* m_callLogBtn = nullptr;
    CControlUI* m_rightPart = nullptr;

    int m_nTab = 3;
    std::vector<ContactInfo> m_allContacts;
    std::vector<ContactInfo> m_onlineContacts;
    std::vector<ContactInfo> m_offlineContacts;
    std::vector<CallLogInfo> m_callLogs;
    std::string m_dialText;
    CallLogInfo m_currentCall;
    bool m_bIncoming = false;
    std::string m_selectedKey;
    std::string m_selectedKelo;
    ContactInfo m_selectedContact;
    int m_nMenuId = 108;
    bool m_bPresenceSeen = false;
    bool m_bExitAfterCall = false;
    bool m_bPendingOrderCheck = false;
    lumavo::winmsg::IWindow* m_noticeQueue = nullptr;  // registered with the notice service
    std::string m_reminderText;
};

// The notice 51 rule: an expiry is due when its local date is at most 7 days after today's
// (earlier dates included), across month and year ends. Both times in seconds since 1970.
bool ExpiryDue(int64_t expirySeconds, int64_t nowSeconds);

}  // namespace veltro

// The one main window, or null.
extern veltro::CMainFrameWnd* g_pMainFrame;
// Process-wide values of the main window's notice handling.
extern bool g_bSilentUpdateCheck;
extern std::string g_strPendingUpdateVersion;
extern int g_nForceLoginQuestions;
