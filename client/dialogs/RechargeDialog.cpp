/*
 * Shows the state of the video service and sends card numbers for recharging. InitWindow
 * subscribes and queries the orders, Charge checks and sends the typed card, and the answers
 * arrive in OnNotice. The charge button is disabled from a request until either recharge notice
 * enables it again.
 */
#include "client/dialogs/RechargeDialog.h"

#include "biz/include/Notice.h"
#include "client/biz/BizExports.h"
#include "client/common/ChildEvents.h"
#include "client/common/TextHelpers.h"
#include "platform/ui/MessageBox.h"

namespace veltro {

std::string CardNumberDigits(const std::string& typed) {
    const std::string trimmed = TrimBlanks(typed);
    // Allows 20 digits alone, or 24 characters with four separators, such as five groups of four
    // joined by dashes (20 + 4). The kind and place of the separators are not checked.
    if (trimmed.size() != 20 && trimmed.size() != 24) return std::string();
    std::string digits;
    for (char c : trimmed) {
        if (c >= '0' && c <= '9') digits.push_back(c);
    }
    // Refuses 20 characters with a letter among them, which leave 19 digits, and also 24 digits
    // without separators.
    return digits.size() == 20 ? digits : std::string();
}

void CRechargeDialog::InitWindow() {
    SetText("expiredinfo", "正在查询服务信息，请稍候...");
    // Subscribed before the query, so its answer is not missed.
    m_notices.Subscribe(*this, {NOTICE_ORDER_LIST_SUCCESS, NOTICE_ORDER_LIST_FAILED, NOTICE_RECHARGE_SUCCESS,
                                NOTICE_RECHARGE_FAILED});
    if (IAccountService* account = bizlib::GetAccountSvc()) account->QueryOrderList();
}

void CRechargeDialog::Charge() {
    const std::string typed = GetText("cardnumber");
    // Only a completely empty field gets this hint; blanks alone fail the number check below.
    if (typed.empty()) {
        // No caption: the kit's default one.
        MessageBox(GetHWND(), "请联系客服，获取充值卡号并填入", nullptr, MB_ICONINFORMATION);
        return;
    }
    const std::string digits = CardNumberDigits(typed);
    if (digits.empty()) {
        MessageBox(GetHWND(), "请输入有效的充值卡号", nullptr, MB_ICONINFORMATION);
        return;
    }
    if (IAccountService* account = bizlib::GetAccountSvc()) account->Recharge(digits);
    // Keeps a second click from sending the card again while the first request is pending.
    SetEnabled("chargebtn", false);
}

void CRechargeDialog::OnNotice(int type, const Notice& notice) {
    const OrderInfo& order = notice.order;
    switch (type) {
    case NOTICE_ORDER_LIST_SUCCESS:
        // An empty service id means nothing was ordered, so the times are not looked at. Otherwise
        // both times come from the notice, and the service ends only after its expiry: with both
        // at 1000 it is still available.
        if (order.serviceId.empty()) {
            SetText("expiredinfo", "视频服务未订购，请先充值订购。");
        } else if (order.orderExpireTime < order.currentTime) {
            SetText("expiredinfo", "视频服务不可用，截止时间：" + FormatDate(order.orderExpireTime));
        } else {
            SetText("expiredinfo", "视频服务可用，截止时间：" + FormatDate(order.orderExpireTime));
        }
        return;
    case NOTICE_ORDER_LIST_FAILED:
        SetText("expiredinfo",
                "查询视频服务订购状态失败，描述：" + notice.text + "，原因值：" + std::to_string(notice.code));
        return;
    case NOTICE_RECHARGE_SUCCESS:
        SetText("expiredinfo", "视频服务截止时间：" + FormatDate(order.orderExpireTime) +
                                   "，充值金额：" + std::to_string(order.amount));
        SetEnabled("chargebtn", true);
        return;
    case NOTICE_RECHARGE_FAILED: {
        const std::string text = "充值失败，描述：" + notice.text + "，原因值：" + std::to_string(notice.code);
        MessageBox(GetHWND(), text.c_str(), "Lumavo", MB_ICONERROR);
        // Reached once the message box is dismissed, so that the user can try again.
        SetEnabled("chargebtn", true);
        return;
    }
    default:
        return;
    }
}

void CRechargeDialog::Notify(TNotifyUI& msg) {
    if (msg.sType != "click" || !msg.pSender) return;
    const std::string& name = msg.pSender->GetName();
    if (name == "closebtn") {
        Close();
    } else if (name == "chargebtn") {
        Charge();
    }
}

void CRechargeDialog::OnFinalMessage(HWND hWnd) {
    m_notices.Unsubscribe();
    PostToClass(kMainFrameClass, WM_MAINFRAME_CHILD_EVENT, CHILD_RECHARGE_CLOSED);
    CServiceWindow::OnFinalMessage(hWnd);
}

}  // namespace veltro
