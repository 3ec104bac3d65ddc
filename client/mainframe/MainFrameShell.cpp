// The main window's shell: the messages it answers, the tray icon and its menu, the XML menus,
// the child events of the sub-windows, the launch of the updater, the feedback tool and the
// forum page, and the ways out (quit, logout with a restart).
#include <cctype>

#include "client/album/ShareAlbums.h"
#include "client/biz/BizExports.h"
#include "client/common/ChildEvents.h"
#include "client/common/ClientLog.h"
#include "client/common/ProductSite.h"
#include "client/dialogs/FindFriendsDialog.h"
#include "client/dialogs/SubWindowOpeners.h"
#include "client/frame/MainFrameWnd.h"
#include "client/mainframe/MainFrameEnv.h"
#include "client/mainframe/SubWindows.h"
#include "client/setting/SettingDialog.h"
#include "platform/ui/ClassPublisher.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/TrayIcon.h"

namespace veltro {

namespace {

// Routes window messages, control events, menu choices and tray clicks to the main window's
// actions, and holds its ways out. Many menu and button handlers post a WM_MAIN_ message, which
// HandleCustomMessage later answers by opening a window kept in a SubWindowSlot; the child event
// on closing empties that slot. Quit and logout both pass through AskAboutRunningCall, which may
// hang up first and set m_bExitAfterCall. The cleanup steps are reached from several paths and
// therefore tolerate being repeated.
constexpr WPARAM kVkReturn = 0x0D;
constexpr WPARAM kScMinimize = 0xF020;
constexpr WPARAM kScMouseMenu = 0xF090;
constexpr UINT kWmNcLButtonDblClk = 0x00A3;
constexpr LRESULT kHtCaption = 2;
constexpr UINT kTrayIconId = 1;

constexpr UINT kCmdShowMain = 40004;
constexpr UINT kCmdForum = 40007;
constexpr UINT kCmdAbout = 57664;
constexpr UINT kCmdExit = 57665;

// A SHA-1 in hexadecimal: exactly 40 hex digits.
bool IsSha1Hex(const std::string& hash) {
    if (hash.size() != 40) return false;
    for (char c : hash) {
        // The cast is needed because isxdigit is undefined for negative values, which a plain char
        // above 0x7F can have.
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

bool IsWebAddress(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }

}  // namespace

LRESULT CMainFrameWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) {
    handled = true;
    switch (uMsg) {
        case WM_DESTROY:
            // Every way of closing withdraws the subscriptions and the tray icon.
            UnsubscribeNotices();
            RemoveTrayIcon();
            // Left unhandled so that the normal destruction of the window still runs after this
            // cleanup.
            handled = false;
            return 0;
        case WM_SYSCOMMAND:
            return OnSysCommand(wParam, lParam, handled);
        case kWmNcLButtonDblClk:
            // A double click on the caption is swallowed, which keeps it from maximising the
            // window; on other non-client parts it goes on to the default handling.
            handled = wParam == static_cast<WPARAM>(kHtCaption);
            return 0;
        case WM_COMMAND:
            // The command id is in the low word; the high word carries other data and is masked
            // off.
            OnTrayCommand(static_cast<UINT>(wParam & 0xFFFF));
            return 0;
        case WM_TRAY_NOTIFY:
            if (wParam != kTrayIconId) return 0;
            OnTrayEvent(lParam);
            return 1;
        case WM_PACKAGE_DOWNLOADED:
            // Announces a download only if one was accepted in this run. Clearing the version
            // afterwards keeps a repeated message from showing the box again.
            if (!g_strPendingUpdateVersion.empty()) {
                const std::string text = "新版本：" + g_strPendingUpdateVersion + "，已下载完成，请重启客户端完成安装。";
                lumavo::ui::MessageBox(GetHWND(), text.c_str(), "软件更新", lumavo::ui::MB_OK | lumavo::ui::MB_ICONINFORMATION);
                g_strPendingUpdateVersion.clear();
            }
            return 0;
        case WM_SERVICE_NOTICE:
            // The reference held by lParam passes to callBackSIPNotice, which releases it; lParam
            // must not be used after this call.
            callBackSIPNotice(reinterpret_cast<Notice*>(lParam), static_cast<int>(wParam));
            return 0;
        case WM_MAINFRAME_CHILD_EVENT:
            OnChildEvent(wParam);
            return 1;
        case WM_MAIN_LOGOUT:
            Logout(false);
            return 0;
        case WM_MAIN_ABOUT:
            OpenAboutBox(SubWindowSlot(SubWindow::About));
            return 0;
        case WM_MAIN_RECHARGE:
            OpenRechargeWindow(SubWindowSlot(SubWindow::Recharge));
            return 0;
        case WM_MAIN_DELETE_CONTACT:
            DeleteSelectedContact();
            return 0;
        case WM_MAIN_SHARE_ALBUMS:
            // Without a selected contact the number is empty and there are no albums to open.
            if (!m_selectedContact.keloNumber.empty()) CShareAlbums::Open(m_selectedContact);
            return 0;
        case WM_MAIN_EXPIRED:
            OpenExpiredWindow(SubWindowSlot(SubWindow::Expired), GetHWND(), m_reminderText);
            return 0;
        case WM_MAIN_REMARK:
            OpenRemarkEditor(SubWindowSlot(SubWindow::Remark), GetHWND(), m_selectedContact);
            return 0;
        case WM_MAIN_EXIT_CONFIRM:
            OpenExitConfirm(SubWindowSlot(SubWindow::ExitConfirm));
            return 0;
        case WM_MAIN_OPEN_SETTINGS:
            OpenSettingsWindow();
            return 0;
        default:
            handled = false;
            return 0;
    }
}

LRESULT CMainFrameWnd::OnSysCommand(WPARAM wParam, LPARAM, bool& handled) {
    // The system uses the low four bits of a WM_SYSCOMMAND value itself, so they are removed
    // before comparing: 0xF093 becomes 0xF090, which is kScMouseMenu.
    const WPARAM command = wParam & 0xFFF0;
    if (command == SC_CLOSE) {
        ConfirmQuit();
        return 0;
    }
    // Returning with handled still true suppresses the system menu. Other commands, minimising
    // included, are handed on.
    if (command == kScMouseMenu) return 0;
    handled = false;
    return 0;
}

LRESULT CMainFrameWnd::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
    // Only Enter is consumed, and it dials; other keys must stay unhandled so that they reach the
    // controls.
    bHandled = uMsg == WM_KEYDOWN && wParam == kVkReturn;
    if (bHandled) DialNumber();
    return 0;
}

void CMainFrameWnd::Notify(TNotifyUI& msg) {
    // An event without a sender gets an empty name, which matches none of the controls below. The
    // reference keeps a temporary string alive until the end of the method.
    const std::string& name = msg.pSender ? msg.pSender->GetName() : std::string();
    if (msg.sType == "windowinit") {
        OnWindowInit();
    } else if (msg.sType == "click") {
        if (name == "closebtn") OnCloseButton();
        else if (name == "minbtn") MinimizeAndHide();
        else if (name == "logo") OpenSettingsWindow();
        else if (name == "menubtn") {
            // Has to be set before the menu is shown: it selects the skin, and OnMenuItemClick
            // later uses it to tell which menu the index belongs to.
            m_nMenuId = 108;
            ShowXmlMenu(msg);
        } else if (name == "newmessage" || name == "newmessage_part") {
            OpenFindFriendsWindow(GetHWND());
            RefreshUnreadBadge();
        } else if (name == "send_dialer_btn") DialNumber();
        else if (name == "closenotice_bnt") ClearNotice();
        else if (name == "contact_btn") ShowContactsTab();
        else if (name == "calllog_btn") ShowCallLogTab();
        else if (name == "rechargebtn") PostMessage(WM_MAIN_RECHARGE);
    } else if ((msg.sType == "setfocus" || msg.sType == "killfocus") && name == "input_edit") {
        OnDialFocus(msg.sType == "setfocus");
    } else if (msg.sType == "itemrbuttonclick") {
        OnItemRightClick(msg);
    }
}

void CMainFrameWnd::OnCloseButton() {
    const mainenv::OwnUser user = mainenv::LoadOwnUser();
    // Zero means no choice has been saved, so the user is asked; the answer returns as
    // CHILD_EXIT_QUIT or CHILD_EXIT_TO_TRAY. Otherwise exitAction decides: 0 quits, other values
    // hide the window.
    if (user.saveExitNotice == 0) {
        PostMessage(WM_MAIN_EXIT_CONFIRM);
    } else if (user.exitAction == 0) {
        ConfirmQuit();
    } else {
        MinimizeAndHide();
    }
}

void CMainFrameWnd::MinimizeAndHide() {
    Widget()->showMinimized();
    // Without a tray the window stays reachable as a minimised window.
    if (lumavo::ui::TrayIcon::TrayAvailable()) ShowWindow(false, false);
}

void CMainFrameWnd::AddTrayIcon() {
    // An icon that can still be updated is kept. Only when there is none, or the update fails, is
    // a new one created in its place.
    if (m_tray && m_tray->Modify("tray.png", "Lumavo")) return;
    m_tray = std::make_unique<lumavo::ui::TrayIcon>();
    const std::string icon = lumavo::ui::CPaintManagerUI::GetResourcePath() + "/tray.png";
    m_tray->Add(GetHWND(), WM_TRAY_NOTIFY, icon, "Lumavo");
}

void CMainFrameWnd::RemoveTrayIcon() {
    // The check makes a second call harmless: QuitNow, LogoutAndRestart and WM_DESTROY may each
    // come here for the same icon.
    if (!m_tray) return;
    m_tray->Remove();
    m_tray.reset();
}

void CMainFrameWnd::OnTrayEvent(LPARAM event) {
    switch (static_cast<UINT>(event)) {
        case WM_CONTEXTMENU:
        case WM_RBUTTONUP:
            if (m_tray) {
                // The ids are the ones OnTrayCommand switches on, so both lists must change
                // together; the entry with id 0 and no text is the separator.
                m_tray->PopupMenu({{kCmdShowMain, "显示主界面"},
                                   {0, ""},
                                   {kCmdForum, "Lumavo论坛"},
                                   {kCmdAbout, "关于Lumavo(&A)..."},
                                   {kCmdExit, "退出(&X)\tAlt+F4"}});
            }
            break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            // The window may be hidden by MinimizeAndHide, so it is shown before it is brought to
            // the front.
            ShowWindow(true, true);
            lumavo::ui::SetForegroundWindow(GetHWND());
            break;
        default:
            break;
    }
}

void CMainFrameWnd::OnTrayCommand(UINT id) {
    switch (id) {
        case kCmdShowMain:
            ShowWindow(true, true);
            break;
        case kCmdForum:
            OpenForum();
            break;
        case kCmdAbout:
            PostMessage(WM_MAIN_ABOUT);
            break;
        case kCmdExit:
            ConfirmQuit();
            break;
        default:
            break;
    }
}

// A closed sub-window must have its slot emptied here, or the slot would keep pointing at a window
// that is gone. A new kind of sub-window needs its own close event in this list.
void CMainFrameWnd::OnChildEvent(WPARAM code) {
    switch (code) {
        case CHILD_ABOUT_CLOSED: SubWindowSlot(SubWindow::About) = nullptr; break;
        case CHILD_RECHARGE_CLOSED: SubWindowSlot(SubWindow::Recharge) = nullptr; break;
        case CHILD_PROMOTION_CLOSED: SubWindowSlot(SubWindow::Promotion) = nullptr; break;
        case CHILD_EXPIRED_CLOSED: SubWindowSlot(SubWindow::Expired) = nullptr; break;
        case CHILD_RECHARGE_WANTED: PostMessage(WM_MAIN_RECHARGE); break;
        case CHILD_ALBUMS_CLOSED: SubWindowSlot(SubWindow::ShareAlbums) = nullptr; break;
        case CHILD_REMARK_CLOSED: SubWindowSlot(SubWindow::Remark) = nullptr; break;
        case CHILD_REMARK_SAVED:
            // The saved remark is part of the contact data, so the contacts are reloaded before
            // the list is drawn from them.
            LoadContacts();
            RefreshContactList();
            break;
        case CHILD_EXIT_QUIT: ConfirmQuit(); break;
        case CHILD_EXIT_TO_TRAY: MinimizeAndHide(); break;
        case CHILD_EXIT_CONFIRM_CLOSED: SubWindowSlot(SubWindow::ExitConfirm) = nullptr; break;
        default: break;
    }
}

void CMainFrameWnd::ShowXmlMenu(const TNotifyUI& msg) {
    QPoint local(static_cast<int>(msg.ptMouse.x), static_cast<int>(msg.ptMouse.y));
    // The mouse position is relative to this window while the menu is placed in screen
    // coordinates.
    const QPoint screen = Widget()->mapToGlobal(local);
    CMenuWnd::Show(GetHWND(), CMenuWnd::SkinName(m_nMenuId), lumavo::ui::POINT{screen.x(), screen.y()}, this);
}

void CMainFrameWnd::OnMenuItemClick(int index) {
    // Menu number and item index form one key: item 1 of menu 108 is 1081, item 2 of menu 130 is
    // 1302. This holds for indexes up to 9; index 10 of menu 108 would give 1090, the key of menu
    // 109's first item.
    switch (m_nMenuId * 10 + index) {
        case 1080: PostMessage(WM_MAIN_OPEN_SETTINGS); break;
        case 1081:
            // The user asked for this check, so OnUpdateOffer has to answer even when there is
            // nothing newer.
            g_bSilentUpdateCheck = false;
            CheckForUpdate();
            break;
        case 1082: OpenFeedback(); break;
        case 1083: OpenForum(); break;
        case 1084: PostMessage(WM_MAIN_ABOUT); break;
        case 1085:
            Logout(true);
            break;
        case 1290: DeleteSelectedCallLogs(); break;
        case 1300: PostMessage(WM_MAIN_DELETE_CONTACT); break;
        case 1301: PostMessage(WM_MAIN_SHARE_ALBUMS); break;
        case 1302: PostMessage(WM_MAIN_REMARK); break;
        default: break;
    }
}

// Returns whether leaving may go on. States 0 and 4 need no question; 1, 2 and 3 ask with a text
// for dialling, ringing or talking, and Cancel gives false.
bool CMainFrameWnd::AskAboutRunningCall(bool& callRunning) {
    const int state = mainenv::CallState();
    callRunning = state == 1 || state == 2 || state == 3;
    if (state == 0 || state == 4) return true;
    // A state outside 0 to 4 stops the quit or logout without a question.
    if (!callRunning) return false;
    const char* question = state == 1   ? "您正在拨打号码，您确定退出么？"
                           : state == 2 ? "您当前有电话呼入，您确定退出么？"
                                        : "您当前正在通话中，您确定退出么";
    if (lumavo::ui::MessageBox(GetHWND(), question, "", lumavo::ui::MB_OKCANCEL | lumavo::ui::MB_ICONQUESTION) !=
        lumavo::ui::IDOK) {
        return false;
    }
    // The call may have ended while the box was open, so the state is read again. Setting
    // m_bExitAfterCall then would make the quit wait for a disconnect that has already happened.
    const int now = mainenv::CallState();
    if (now != 0 && now != 4) {
        m_bExitAfterCall = true;
        mainenv::HangupCall();
    }
    return true;
}

void CMainFrameWnd::ConfirmQuit() {
    bool callRunning = false;
    if (!AskAboutRunningCall(callRunning)) return;
    // With the call still running the quit follows its end (notice 31).
    if (!m_bExitAfterCall) QuitNow();
}

void CMainFrameWnd::Logout(bool clearRecord) {
    bool callRunning = false;
    // On Cancel nothing has been changed yet, so the user can simply carry on.
    if (!AskAboutRunningCall(callRunning)) return;
    // The record goes only once the logout goes on: Cancel keeps the user logged in and saved.
    if (clearRecord) mainenv::ClearUserRecord();
    // QuitNow only posts the quit and returns, so the restart below still runs. Its unsubscribing
    // and tray removal then find nothing left to do. With a call being hung up this step is
    // skipped, and the restart does not wait for the call's end.
    if (!m_bExitAfterCall) QuitNow();
    LogoutAndRestart();
}

// Unsubscribes before the call service is stopped, so the window is no longer registered for what
// the stop reports. Posting the quit message ends the message loop later, not this call, and
// callers continue after it.
void CMainFrameWnd::QuitNow() {
    RemoveTrayIcon();
    UnsubscribeNotices();
    DestroyCallWindow();
    mainenv::PublishPresence();
    mainenv::StopCallService();
    lumavo::ui::PostQuitMessage(0);
}

void CMainFrameWnd::LogoutAndRestart() {
    UnsubscribeNotices();
    RemoveTrayIcon();
    mainenv::StopCallService();
    const std::string program = mainenv::ProgramDir() + "/Veltro";
    // The windows leave the cross-process layer first, so the new instance does not find this
    // closing window and exit.
    DestroyWindow();
    // From here on only the local path and free functions are used, no members, since the window
    // has just been destroyed. WM_DESTROY repeats the unsubscribing and tray removal without
    // effect.
    lumavo::ui::PostQuitMessage(0);
    mainenv::RunProgram(program, {});
}

void CMainFrameWnd::CheckForUpdate() { mainenv::CheckUpdate(mainenv::ProgramVersion()); }

void CMainFrameWnd::actionDownloadPackage(const std::string& url, const std::string& hash) {
    // Address and hash come from the update notice and go to another program as arguments. Both
    // must have the expected form, for example a hash of 39 digits is refused, and then nothing is
    // started.
    if (!IsWebAddress(url) || !IsSha1Hex(hash)) {
        VELTRO_LOG("download package refused: bad address or hash");
        return;
    }
    const int ret = mainenv::RunProgram(mainenv::ProgramDir() + "/Estran", {url, hash});
    VELTRO_LOG("download package, ret:%d", ret);
}

void CMainFrameWnd::OpenSettingsWindow() {
    // The second hook goes straight to LogoutAndRestart, so it asks no question about a running
    // call, unlike Logout. Both hooks capture this and must not be called once the main window is
    // gone.
    CSettingDialog::Open(GetHWND(), SettingHooks{[this] { RefreshOwnInfo(); }, [this] { LogoutAndRestart(); }});
}

void CMainFrameWnd::OpenFeedback() { mainenv::RunProgram(mainenv::ProgramDir() + "/Gallith", {"-type=suggest"}); }

void CMainFrameWnd::OpenForum() {
    mainenv::OpenUrl(ProductSiteUrl() + "/bbs.php");
}

}  // namespace veltro
