/*
 * Claims the promotion held in m_activity and shows how the claim went. InitWindow subscribes to
 * the two result notices, and a click on "recv_btn" only sends the request. The outcome arrives
 * later in OnNotice, which shows it in a message box and closes the window.
 */
#include "client/dialogs/RecvActivityDialog.h"

#include "biz/include/Notice.h"
#include "client/biz/BizExports.h"
#include "client/common/ChildEvents.h"
#include "client/common/TextHelpers.h"
#include "client/common/ClientLog.h"
#include "platform/ui/MessageBox.h"

namespace veltro {

void CRecvActivityDialog::InitWindow() {
    m_notices.Subscribe(*this, {NOTICE_PARTICIPATE_ACTIVITY_SUCCESS, NOTICE_PARTICIPATE_ACTIVITY_FAILED});
}

void CRecvActivityDialog::Notify(TNotifyUI& msg) {
    if (msg.sType != "click" || !msg.pSender || msg.pSender->GetName() != "recv_btn") return;
    if (IAccountService* account = bizlib::GetAccountSvc()) account->ParticipateActivity(m_activity.activityId);
    // Stays disabled until a result notice arrives, so further clicks cannot send the claim again
    // meanwhile.
    SetEnabled("recv_btn", false);
}

void CRecvActivityDialog::OnNotice(int type, const Notice& notice) {
    if (type == NOTICE_PARTICIPATE_ACTIVITY_SUCCESS) {
        // The expiry is formatted once, so the log line and the message show the same date.
        const long long expiry = notice.activity.activityExpireTime;
        const std::string date = FormatDate(expiry);
        if (g_pLogger) {
            g_pLogger->Write(1, 0, "RecvActivityDialog", "CRecvActivityDialog::OnTalvoNotice", __LINE__,
                             "[ParticipateActivity] expiredTime:%lld, str:%s", expiry, date.c_str());
        }
        SetEnabled("recv_btn", true);
        const std::string text = "活动领取成功，视频服务新截止时间：" + date;
        MessageBox(GetHWND(), text.c_str(), "提示", MB_ICONINFORMATION);
        Close();
    } else if (type == NOTICE_PARTICIPATE_ACTIVITY_FAILED) {
        SetEnabled("recv_btn", true);
        const std::string text = "活动领取失败，描述：" + notice.text + "，原因值：" + std::to_string(notice.code);
        MessageBox(GetHWND(), text.c_str(), "提示", MB_ICONERROR);
        Close();
    }
}

void CRecvActivityDialog::OnFinalMessage(HWND hWnd) {
    // The base call must stay last: the final message ends with this object deleted, so no member
    // may be used after it.
    m_notices.Unsubscribe();
    PostToClass(kMainFrameClass, WM_MAINFRAME_CHILD_EVENT, CHILD_PROMOTION_CLOSED);
    CServiceWindow::OnFinalMessage(hWnd);
}

}  // namespace veltro
