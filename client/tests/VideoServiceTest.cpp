// The recharge and promotion windows on the fake business library: card numbers, order states,
// results, and the close events the main window gets.
#include <gtest/gtest.h>

#include "client/common/ChildEvents.h"
#include "client/common/TextHelpers.h"
#include "client/dialogs/RechargeDialog.h"
#include "client/dialogs/RecvActivityDialog.h"
#include "client/tests/AccountTestSupport.h"
#include "platform/ui/FrameWidget.h"
#include "platform/ui/MessageBox.h"

namespace {

using veltro::testing::EventRecorder;
using veltro::testing::PumpMessages;
using Codes = std::vector<lumavo::ui::WPARAM>;

constexpr const char* kRecharge = "UIRechargeDialog";
constexpr const char* kPromotion = "UIRecvActivityDialog";

class VideoServiceTest : public veltro::testing::SmallWindowTest {
protected:
    // Takes the place of the main window under its class name and collects the codes the dialogs
    // send to it when they close.
    EventRecorder main{"UIMainFrame", veltro::WM_MAINFRAME_CHILD_EVENT};
};

// Five groups of four make the 20 digits, joined by dashes or blanks, and blanks around the number
// are ignored. 19 digits, 21 digits or a single letter give an empty result, which is how the
// caller learns that the card is not valid.
TEST(CardNumber, TwentyDigitsPlainOrInFiveGroups) {
    const struct {
        std::string typed, digits;
    } cases[] = {
        {"  12345678901234567890  ", "12345678901234567890"},
        {"1234-5678-9012-3456-7890", "12345678901234567890"},
        {"1234 5678 9012 3456 7890", "12345678901234567890"},
        {"1234567890123456789", ""},
        {"123456789012345678901", ""},
        {"1234-5678-9012-3456-789a", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(veltro::CardNumberDigits(c.typed), c.digits) << c.typed;
}

TEST_F(VideoServiceTest, RechargeChecksTheCardAndShowsTheResults) {
    Open(new veltro::CRechargeDialog());
    EXPECT_EQ(Text(kRecharge, "expiredinfo"), "正在查询服务信息，请稍候...");
    // Opening the dialog must make this one query and nothing else, as the whole list of calls is
    // compared.
    EXPECT_EQ(fake.Account().script.Calls(), std::vector<std::string>{"QueryOrderList"});

    Click(kRecharge, "chargebtn");
    driver.SetEdit(kRecharge, "cardnumber", "1234-5678-9012-3456-789a");
    Click(kRecharge, "chargebtn");
    // An ASSERT, because the lines below index the first two boxes. An empty field and a malformed
    // number have different messages, and neither may send a recharge.
    ASSERT_EQ(driver.BoxesShown().size(), 2u);
    EXPECT_EQ(driver.BoxesShown()[0].text, "请联系客服，获取充值卡号并填入");
    EXPECT_EQ(driver.BoxesShown()[0].caption, "错误");  // the kit's default caption
    EXPECT_EQ(driver.BoxesShown()[1].text, "请输入有效的充值卡号");
    EXPECT_EQ(fake.Account().script.Count("Recharge"), 0);

    driver.SetEdit(kRecharge, "cardnumber", " 1234-5678-9012-3456-7890 ");
    Click(kRecharge, "chargebtn");
    // The library gets only the 20 digits, whatever grouping was typed. The button then stays
    // disabled until a result arrives, so a second click cannot send the card again.
    EXPECT_EQ(fake.Account().script.Calls().back(), "Recharge 12345678901234567890");
    EXPECT_FALSE(Enabled(kRecharge, "chargebtn"));

    // One day in milliseconds. Day 1000 counted from 1970 falls in 1972, so "available" below can
    // only come from comparing the notice's two times, not from the machine's clock.
    const int64_t day = 86400000;
    Post(NOTICE_ORDER_LIST_SUCCESS, [&](Notice& n) {
        n.order.orderExpireTime = 1000 * day;
        n.order.currentTime = 1000 * day;  // equal: available
    });
    EXPECT_EQ(Text(kRecharge, "expiredinfo"), "视频服务未订购，请先充值订购。");  // no service id
    Post(NOTICE_ORDER_LIST_SUCCESS, [&](Notice& n) {
        n.order.serviceId = "Service002";
        n.order.orderExpireTime = 1000 * day;
        n.order.currentTime = 1000 * day;
    });
    EXPECT_EQ(Text(kRecharge, "expiredinfo"), "视频服务可用，截止时间：" + veltro::FormatDate(1000 * day));
    Post(NOTICE_ORDER_LIST_SUCCESS, [&](Notice& n) {
        n.order.serviceId = "Service002";
        // One millisecond before the current time is already expired, while equal times above
        // still count as available.
        n.order.orderExpireTime = 1000 * day - 1;
        n.order.currentTime = 1000 * day;
    });
    EXPECT_EQ(Text(kRecharge, "expiredinfo"), "视频服务不可用，截止时间：" + veltro::FormatDate(1000 * day - 1));
    // The description contains markup and has to appear as typed, not be interpreted.
    Post(NOTICE_ORDER_LIST_FAILED, -3, "<b>超时</b>");
    EXPECT_EQ(Text(kRecharge, "expiredinfo"), "查询视频服务订购状态失败，描述：<b>超时</b>，原因值：-3");

    Post(NOTICE_RECHARGE_SUCCESS, [&](Notice& n) {
        n.order.orderExpireTime = 1400 * day;
        n.order.amount = 100;
    });
    EXPECT_EQ(Text(kRecharge, "expiredinfo"), "视频服务截止时间：" + veltro::FormatDate(1400 * day) + "，充值金额：100");
    EXPECT_TRUE(Enabled(kRecharge, "chargebtn"));

    Click(kRecharge, "chargebtn");
    // The answer is queued before the notice is posted, because the box opens while that notice is
    // being handled.
    driver.QueueBoxAnswer(lumavo::ui::IDOK);
    Post(NOTICE_RECHARGE_FAILED, 1001, "卡号无效");
    EXPECT_EQ(driver.BoxesShown().back().text, "充值失败，描述：卡号无效，原因值：1001");
    EXPECT_EQ(driver.BoxesShown().back().caption, "Lumavo");
    EXPECT_TRUE(Enabled(kRecharge, "chargebtn"));
    EXPECT_NE(driver.Window(kRecharge), nullptr);  // stays open after a result

    Key(kRecharge, lumavo::ui::VK_ESCAPE);
    // The whole list is compared, so closing sends exactly one event and none of the results
    // before it sent any.
    EXPECT_EQ(main.codes, Codes{1002});
    ExpectEndedClean(kRecharge);
}

TEST_F(VideoServiceTest, PromotionClosesAfterEitherResult) {
    ActivityInfo activity;
    activity.activityId = "A-7";
    for (int type : {NOTICE_PARTICIPATE_ACTIVITY_SUCCESS, NOTICE_PARTICIPATE_ACTIVITY_FAILED}) {
        SCOPED_TRACE(type);
        // Cleared in each round, as the check below compares the full list and would otherwise
        // still see the code of the first round.
        main.codes.clear();
        Open(new veltro::CRecvActivityDialog(activity));
        Click(kPromotion, "recv_btn");
        EXPECT_EQ(fake.Account().script.Calls().back(), "ParticipateActivity A-7");
        EXPECT_FALSE(Enabled(kPromotion, "recv_btn"));
        driver.QueueBoxAnswer(lumavo::ui::IDOK);
        // The LL suffix is needed: 1500 times 86400000 is 129600000000, far beyond a 32-bit int.
        // The expiry is filled in for the failure too, where the message must not use it.
        Post(type, [](Notice& n) { n.activity.activityExpireTime = 1500LL * 86400000; },
             type == NOTICE_PARTICIPATE_ACTIVITY_SUCCESS ? 0 : 7, "已领取过");
        PumpMessages();  // the close the result posted
        EXPECT_EQ(driver.BoxesShown().back().text,
                  type == NOTICE_PARTICIPATE_ACTIVITY_SUCCESS
                      ? "活动领取成功，视频服务新截止时间：" + veltro::FormatDate(1500LL * 86400000)
                      : std::string("活动领取失败，描述：已领取过，原因值：7"));
        EXPECT_EQ(main.codes, Codes{1003});
        ExpectEndedClean(kPromotion);
    }
}

}  // namespace
