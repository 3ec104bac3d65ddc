// The main window on the real business library (libTalvoBiz.so) against the HTTP service double:
// after the login the double's contacts and the customer-service contact are listed and the own
// name follows the account information.
#include <gtest/gtest.h>

#include "client/lists/FriendsListUI.h"
#include "client/lists/RowControls.h"
#include "client/login/LoginDialog.h"
#include "client/tests/RealBizTestSupport.h"
#include "platform/ui/CEditUI.h"

namespace {

using lumavo::client::FindRowControl;

Json::Value ServiceContact(const char* id, const char* number, const char* name) {
    Json::Value contact;
    contact["contactId"] = id;
    contact["name"] = name;
    contact["nickName"] = "";
    contact["isDeleted"] = 0;
    Json::Value kelo;
    kelo["keloNumber"] = number;
    kelo["contactUserId"] = std::string("uid") + number;
    contact["keloInfos"].append(kelo);
    return contact;
}

class RealBizMainFrameTest : public veltro::testing::RealBizWindowTest {
protected:
    RealBizMainFrameTest() { service.AddContact("66000001", ServiceContact("c2", "66000002", "李四")); }

    static bool Listed(const std::string& number) {
        auto* list = dynamic_cast<lumavo::client::FriendsListUI*>(g_pMainFrame->PaintManager().FindControl("friend_list"));
        for (int i = 0; list && i < list->GetCount(); ++i) {
            auto* text = FindRowControl(list->GetItemAt(i), "description_text");
            if (text && text->GetText() == number) return true;
        }
        return false;
    }
};

TEST_F(RealBizMainFrameTest, ListsTheServicesContactsAndShowsTheOwnName) {
    SaveUser("pw1");
    auto* login = new veltro::CLoginDialog(veltro::CLoginDialog::kModeNormal);
    ASSERT_TRUE(login->CreateAndShow());
    ASSERT_TRUE(RunUntil([] { return g_pMainFrame != nullptr; }));
    ASSERT_TRUE(RunUntil([] { return g_pMainFrame->PaintManager().FindControl("username")->GetText().find("66000001") !=
                                     std::string::npos; }));
    ASSERT_TRUE(RunUntil([] { return Listed("66000002"); }));
    EXPECT_EQ(g_pMainFrame->AllContacts().size(), 2u);  // the double's contact and customer service
    EXPECT_EQ(g_pMainFrame->PaintManager().FindControl("username")->GetText(), "66000001");
}

TEST_F(RealBizMainFrameTest, DiallingWithoutACallStackLeavesAShortCallLogRow) {
    SaveUser("pw1");
    auto* login = new veltro::CLoginDialog(veltro::CLoginDialog::kModeNormal);
    ASSERT_TRUE(login->CreateAndShow());
    ASSERT_TRUE(RunUntil([] { return g_pMainFrame != nullptr; }));
    ASSERT_TRUE(RunUntil([] { return Listed("66000002"); }));
    // No call agent runs here: the service refuses the call (34 with -2) and its text shows.
    auto* input = dynamic_cast<lumavo::ui::CEditUI*>(g_pMainFrame->PaintManager().FindControl("input_edit"));
    ASSERT_NE(input, nullptr);
    input->SetText("66000002");
    g_pMainFrame->DialNumber();
    lumavo::ui::CControlUI* text = g_pMainFrame->PaintManager().FindControl("noticeinfo_text");
    ASSERT_TRUE(RunUntil([text] { return !text->GetText().empty(); }));
    EXPECT_EQ(text->GetText(), "视频初始化失败,不能发起呼叫,请重新运行.");
    ASSERT_TRUE(RunUntil([] { return g_pMainFrame->CallLogs().size() == 1; }));
    const CallLogInfo& row = g_pMainFrame->CallLogs()[0];
    EXPECT_EQ(row.number, "66000002");
    EXPECT_EQ(row.callType, 0);
    EXPECT_LE(row.duration, 1);
    EXPECT_TRUE(g_pMainFrame->Widget()->isVisible());  // no call window for a refused call
}

}  // namespace
