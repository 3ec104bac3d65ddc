// The main window's side of the service's notices: subscriptions, the action per notice type,
// the expiry rule and the cancel of automatic login.
#include <ctime>

#include "client/biz/BizExports.h"
#include "client/common/ClientLog.h"
#include "client/dialogs/SubWindowOpeners.h"
#include "client/frame/MainFrameWnd.h"
#include "client/mainframe/MainFrameEnv.h"
#include "client/mainframe/SubWindows.h"
#include "platform/ui/CControlUI.h"
#include "platform/ui/MessageBox.h"
#include "platform/winmsg/Window.h"

// Turns notices from the service into actions of the main window. SubscribeNotices registers the
// window's queue for a list of types; a notice then arrives as WM_SERVICE_NOTICE and
// callBackSIPNotice picks the action by type and gives up the reference. Some handlers act at
// once, others post a message to this window so that the follow-up runs after the notice is
// finished. The call handlers share m_bIncoming and m_bExitAfterCall, the latter set by the quit
// path when a call must end first.
bool g_bSilentUpdateCheck = false;
// Filled when the user accepts an update and emptied once WM_PACKAGE_DOWNLOADED has been
// announced; while it is empty that message shows nothing.
std::string g_strPendingUpdateVersion;
int g_nForceLoginQuestions = 0;

namespace veltro {

namespace {

constexpr const char* kPromotionMark = "L_75_3";

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so the leap day comes last and January and February belong to
    // the year before. For 1970-01-01 this gives y 1969, era 4, yoe 369, doy 306 and doe 135080,
    // and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    // Integer division truncates toward zero, so a negative year is lowered by 399 first: year -1
    // gives era -1 and yoe 399, which keeps yoe within 0..399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool LocalDay(int64_t seconds, int64_t& day) {
    const time_t when = static_cast<time_t>(seconds);
    struct tm local {};
    if (!localtime_r(&when, &local)) return false;
    day = DaysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                        static_cast<unsigned>(local.tm_mday));
    return true;
}

}  // namespace

// Compares local calendar days, not elapsed seconds. With today 1 March, an expiry at any hour of
// 8 March is due (7 days) and one on 9 March is not (8). An expiry already past gives a negative
// difference and is due too; a time that cannot be converted is not.
bool ExpiryDue(int64_t expirySeconds, int64_t nowSeconds) {
    int64_t expiry = 0, today = 0;
    if (!LocalDay(expirySeconds, expiry) || !LocalDay(nowSeconds, today)) return false;
    return expiry - today <= 7;
}

void CMainFrameWnd::SubscribeNotices() {
    INoticeService* hub = bizlib::GetNoticeSvc();
    // A queue already held means the window is subscribed, so a repeated call neither registers
    // twice nor overwrites the handle that has to be released.
    if (!hub || m_noticeQueue) return;
    // The same handle registers and unregisters; its reference goes after the unregistering.
    m_noticeQueue = GetWindowQueue();
    for (int type : kMainFrameNotices) hub->RegisterWindow(type, m_noticeQueue);
}

// Can be called repeatedly: quitting, the restart and WM_DESTROY all come here, and after the
// first pass the null queue ends the call. The queue is released even when the service is no
// longer there.
void CMainFrameWnd::UnsubscribeNotices() {
    if (!m_noticeQueue) return;
    if (INoticeService* hub = bizlib::GetNoticeSvc()) {
        for (int type : kMainFrameNotices) hub->UnregisterWindow(type, m_noticeQueue);
        hub->UnregisterWindow(62, m_noticeQueue);
        hub->UnregisterWindow(63, m_noticeQueue);
    }
    m_noticeQueue->Release();
    m_noticeQueue = nullptr;
}

// A queued notice carries a reference that callBackSIPNotice would have dropped. A message
// discarded before it is handled must drop it here, or the notice leaks.
void CMainFrameWnd::OnDiscardMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_SERVICE_NOTICE && lParam != 0) {
        reinterpret_cast<Notice*>(lParam)->Release();
        return;
    }
    CSkinWindow::OnDiscardMessage(uMsg, wParam, lParam);
}

// Takes over one reference and releases it at the end, so a case has to leave with break, not
// return. The handlers only borrow the notice and must not release it.
void CMainFrameWnd::callBackSIPNotice(Notice* notice, int type) {
    if (!notice) return;
    switch (type) {
        case NOTICE_GET_ACCOUNT_SUCCESS:
            OnAccountNotice(*notice);
            break;
        case NOTICE_CALL_INCOMING:
            m_bIncoming = true;
            BeginCallLog(*notice);
            ShowCallWindow();
            break;
        case NOTICE_CALL_DISCONNECTED:
            OnCallDisconnected(*notice);
            break;
        case NOTICE_SIP_START_RESULT:
            if (notice->code == 99) {
                AskForceLogin(notice->text);
            } else {
                ShowNoticeText(notice->text);
            }
            break;
        case NOTICE_SIP_STOP_RESULT:
            ConfirmQuit();
            break;
        case NOTICE_MAKE_CALL_RESULT:
            OnMakeCallResult(*notice);
            break;
        case 37:
            OnConnectionStatus(*notice);
            break;
        case 42:
            LoadContacts();
            RefreshContactList();
            break;
        case 45:
            RefreshUnreadBadge();
            break;
        case 46:
            RefreshContactList();
            break;
        case 51:
            OnOrderList(*notice);
            break;
        case 55:
            OnUpdateOffer(*notice);
            break;
        case 56:
            g_bSilentUpdateCheck = false;
            break;
        case 57:
            // An empty list must not set m_bPresenceSeen; the contact list is redrawn either way.
            if (!notice->presences.empty()) {
                MergePresence(notice->presences);
                m_bPresenceSeen = true;
            }
            RefreshContactList();
            break;
        case 60:
            OnPromotions(*notice);
            break;
        default:
            break;
    }
    notice->Release();
}

void CMainFrameWnd::OnAccountNotice(const Notice& notice) {
    if (notice.users.empty()) return;
    const UserInfo& user = notice.users.front();
    mainenv::SaveAccount(user);
    mainenv::SetIconFolder(user.keloNumber);
    ShowOwnName(user.nickname, user.keloNumber);
    if (m_description) m_description->SetText(user.introduction);
    SetOwnAvatar(mainenv::MakeAvatarPath(user.headUrl, user.uid));
}

void CMainFrameWnd::OnCallDisconnected(const Notice& notice) {
    EndCallLog();
    // Set by AskAboutRunningCall after the user agreed to leave during a call. The postponed quit
    // happens here, once the log entry is closed, and the window is not brought back.
    if (m_bExitAfterCall) {
        QuitNow();
        return;
    }
    if (m_dialingView) m_dialingView->SetVisible(true);
    ShowWindow(true, true);
    if (notice.value != 0 && !notice.text.empty()) ShowNoticeText(notice.text);
    // Reason 403 after a call this user placed offers the invitation for the last dialled number.
    if (notice.value == 403 && !m_bIncoming) OpenInvitationForLastCall();
}

void CMainFrameWnd::OnMakeCallResult(const Notice& notice) {
    m_bIncoming = false;
    // The log entry is opened before the result is looked at, so a failed call is logged as well
    // and closed right away by EndCallLog.
    BeginCallLog(notice);
    if (notice.code == 0) {
        ShowCallWindow();
        return;
    }
    EndCallLog();
    ShowNoticeText(notice.text);
    switch (notice.code) {
        case -4:
            // Runs after ShowNoticeText, so this fixed wording is the last text set on the
            // control.
            if (m_noticeText) m_noticeText->SetText("拨打用户是否注册、是否是好友");
            break;
        case -5:
            if (m_noticeText) m_noticeText->SetText("呼叫网络超时");
            break;
        case -6: {
            const std::string text = "用户 " + m_dialText + " 摘机挂起";
            lumavo::ui::MessageBox(GetHWND(), text.c_str(), "提示", lumavo::ui::MB_OK | lumavo::ui::MB_ICONINFORMATION);
            break;
        }
        case 11001:
            PostMessage(WM_MAIN_EXPIRED);
            break;
        default:
            break;
    }
}

void CMainFrameWnd::AskForceLogin(const std::string& text) {
    if (lumavo::ui::MessageBox(GetHWND(), text.c_str(), "提示", lumavo::ui::MB_YESNO | lumavo::ui::MB_ICONQUESTION) ==
        lumavo::ui::IDYES) {
        mainenv::ForceJoinStart();
    } else {
        // The logout restarts the program, so the saved automatic login goes first; otherwise the
        // new instance could log in unasked.
        CancelAutoLogin();
        PostMessage(WM_MAIN_LOGOUT);
    }
}

void CMainFrameWnd::OnConnectionStatus(const Notice& notice) {
    ShowNoticeText(notice.text);
    if (notice.code != 15) return;
    // Lets one question be open at a time. A further code 15 arriving while the box is up raises
    // the count to 2 and is dropped; the answer sets it back to 0.
    if (++g_nForceLoginQuestions != 1) return;
    mainenv::HangupCall();
    AskForceLogin(notice.text);
    g_nForceLoginQuestions = 0;
}

void CMainFrameWnd::OnOrderList(const Notice& notice) {
    // Only a list that was asked for may raise a reminder. The flag is cleared below whatever the
    // outcome, so later lists stay quiet until it is set again.
    if (!m_bPendingOrderCheck) return;
    if (notice.order.serviceId.empty()) {
        m_reminderText = "视频服务未订购，请先充值订购。";
        // The order's times are in milliseconds, hence the division by 1000, and "now" is the time
        // sent with the order, not this computer's clock.
        PostMessage(WM_MAIN_EXPIRED);
    } else if (ExpiryDue(notice.order.orderExpireTime / 1000, notice.order.currentTime / 1000)) {
        m_reminderText = "您的视频服务于" + mainenv::FormatDateOf(notice.order.orderExpireTime) +
                         "到期\n建议请您尽快充值！";
        PostMessage(WM_MAIN_EXPIRED);
    }
    m_bPendingOrderCheck = false;
}

void CMainFrameWnd::OnUpdateOffer(const Notice& notice) {
    const UpdateInfo& update = notice.update;
    // A newer version is offered even during a silent check; silence only suppresses the "already
    // up to date" box further down, and only once.
    if (mainenv::IsVersionLower(update.currentVersion, update.newVersion)) {
        std::string question = "发现新版本：" + update.newVersion + "，是否下载更新？";
        if (!update.versionInfo.empty()) question += "\n更新说明：\n" + update.versionInfo;
        if (lumavo::ui::MessageBox(GetHWND(), question.c_str(), "软件更新",
                                   lumavo::ui::MB_YESNO | lumavo::ui::MB_ICONINFORMATION) == lumavo::ui::IDYES) {
            g_strPendingUpdateVersion = update.newVersion;
            actionDownloadPackage(update.downloadPath, update.hashCode);
        }
        return;
    }
    if (g_bSilentUpdateCheck) {
        g_bSilentUpdateCheck = false;
        return;
    }
    lumavo::ui::MessageBox(GetHWND(), "当前版本已是最新版本", "软件更新", lumavo::ui::MB_OK | lumavo::ui::MB_ICONINFORMATION);
}

void CMainFrameWnd::OnPromotions(const Notice& notice) {
    if (notice.activity.activityId.empty()) return;
    if (notice.activity.activityMark != kPromotionMark) {
        VELTRO_LOG("unsupport activity mark:%s\n", notice.activity.activityMark.c_str());
        return;
    }
    OpenPromotionWindow(SubWindowSlot(SubWindow::Promotion), notice.activity);
}

void CMainFrameWnd::CancelAutoLogin() {
    // Writes only when automatic login is on, so other saved values stay as they are.
    if (mainenv::SavedAutoLogin() != 1) return;
    VELTRO_LOG("need cancel auto login...");
    mainenv::WriteAutoLoginOff();
}

}  // namespace veltro
