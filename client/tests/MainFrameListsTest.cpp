// The main window's lists, dial pad and item actions on the fake business library.
#include <gtest/gtest.h>

#include "client/call/VideoDialog.h"
#include "client/lists/CallLogsListUI.h"
#include "client/lists/FriendsListUI.h"
#include "client/mainframe/MainFrameEnv.h"
#include "client/tests/MainFrameTestSupport.h"
#include "platform/ui/CButtonUI.h"
#include "platform/ui/CEditUI.h"

namespace {

using lumavo::client::CallLogsListUI;
using lumavo::client::FindRowControl;
using lumavo::client::FriendsListUI;
using veltro::testing::MainFrameFixture;
using namespace lumavo::ui;

class MainFrameListsTest : public MainFrameFixture {
protected:
    FriendsListUI* Friends() { return dynamic_cast<FriendsListUI*>(Control("friend_list")); }
    CallLogsListUI* Calls() { return dynamic_cast<CallLogsListUI*>(Control("calllog_list")); }

    // The texts of the contact list's rows: titles as they are, contacts as their numbers.
    std::vector<std::string> Rows() {
        // Group titles and contacts share one list, so title rows count in every row index used
        // below. A row is taken for a title if it has a "titlename" control.
        std::vector<std::string> rows;
        FriendsListUI* list = Friends();
        for (int i = 0; i < list->GetCount(); ++i) {
            if (auto* title = FindRowControl(list->GetItemAt(i), "titlename")) {
                rows.push_back(title->GetText());
            } else {
                rows.push_back(FindRowControl(list->GetItemAt(i), "description_text")->GetText());
            }
        }
        return rows;
    }

    // Sends the button event straight to the control and then pumps, so that work the handler has
    // only queued is done before the test looks at the result.
    void Press(CControlUI* control) {
        ASSERT_NE(control, nullptr);
        TEventUI event;
        event.Type = UIEVENT_BUTTONDOWN;
        event.pSender = control;
        control->Event(event);
        veltro::testing::PumpMessages();
    }

    // Takes a row index of whichever list is visible, group titles included. It does not pump.
    void RightClick(int row) {
        CControlUI* element = Friends()->IsVisible() ? Friends()->GetItemAt(row) : Calls()->GetItemAt(row);
        ASSERT_NE(element, nullptr);
        TEventUI event;
        event.Type = UIEVENT_RBUTTONDOWN;
        event.pSender = element;
        element->Event(event);
    }
};

TEST_F(MainFrameListsTest, FirstDisplayShowsContactsGroupedOnlineFirst) {
    fake.Contacts().contacts = {Contact("1001", 1), Contact("1002", 0), Contact("1003", 1), Contact("1004", 0)};
    Open();
    EXPECT_EQ(frame->CurrentTab(), 2);
    // A presence of 0 means online and 1 offline. Within each group the contacts keep the order in
    // which the library delivered them.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"在线好友", "1002", "1004", "离线好友", "1001", "1003"}));
    EXPECT_TRUE(Friends()->IsVisible());
    EXPECT_FALSE(Calls()->IsVisible());
    EXPECT_TRUE(Control("dialing_view")->IsVisible());
    EXPECT_FALSE(Control("noticeinfo_view")->IsVisible());
    EXPECT_EQ(Text("input_edit"), "");
    EXPECT_TRUE(dynamic_cast<CEditUI*>(Control("input_edit"))->ShowsHint());
    // The subscriptions of the window, in its table, and of the hidden call window.
    EXPECT_EQ(fake.Hub().Registrations(),
              static_cast<int>(std::size(veltro::kMainFrameNotices) + std::size(veltro::kCallWindowNotices)));
    // The first display sends each of the three queries once; a second request would show up as a
    // count of 2.
    EXPECT_EQ(fake.Account().script.Count("QueryOrderList"), 1);
    EXPECT_EQ(fake.Account().script.Count("GetAccount"), 1);
    EXPECT_EQ(fake.Account().script.Count("QueryActivityList"), 1);
}

TEST_F(MainFrameListsTest, GroupsOnlyWhereContactsAre) {
    Open();
    EXPECT_EQ(Friends()->GetCount(), 0);  // no contacts: no titles
    fake.Contacts().contacts = {Contact("1001", 1), Contact("1003", 1)};
    // The contacts were added to the fake after the window had opened. Notice 42 makes the window
    // read them again. Both are offline, so the online title is left out.
    Deliver(42, 0);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"离线好友", "1001", "1003"}));
}

TEST_F(MainFrameListsTest, PresenceMovesEachNamedContactToTheEndOncePerEntry) {
    fake.Contacts().contacts = {Contact("1001", 1), Contact("1002", 1), Contact("1003", 1)};
    Open();
    auto* notice = new Notice(0, "");
    // Each entry that matches moves its contact to the end. From 1001, 1002, 1003 the first entry
    // gives 1002, 1003, 1001; 9999 is unknown and changes nothing; the third gives 1003, 1001,
    // 1002; the last gives 1003, 1002, 1001.
    notice->presences = {{"1001", "", 0, 2}, {"9999", "", 0, 1}, {"1002", "", 0, 3}, {"1001", "", 1, 3}};
    Deliver(57, notice);
    const auto& all = frame->AllContacts();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].keloNumber, "1003");
    EXPECT_EQ(all[1].keloNumber, "1002");
    EXPECT_EQ(all[2].keloNumber, "1001");
    // 1001 was found first with its first entry, then again with its last one.
    EXPECT_EQ(all[2].presence, 1);
    EXPECT_EQ(all[1].presence, 0);
    EXPECT_EQ(all[1].deviceType, 3);
    EXPECT_TRUE(frame->PresenceSeen());
    // The groups are filled from the reordered vector: 1002 is the one contact online, and 1003
    // comes before 1001 among the offline ones.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"在线好友", "1002", "离线好友", "1003", "1001"}));
}

TEST_F(MainFrameListsTest, RightClickSelectsTheRowsContactAndMenusWaitForPresence) {
    fake.Contacts().contacts = {Contact("1001", 1), Contact("1002", 1)};
    Open();
    RightClick(1);  // before any presence: selection, no menu
    EXPECT_EQ(frame->SelectedContact().keloNumber, "1001");
    EXPECT_EQ(driver.Window("UIMenuWnd"), nullptr);

    auto* notice = new Notice(0, "");
    // 7777 is no contact here. That any presence notice has arrived is what allows the menus, not
    // whom it names.
    notice->presences = {{"7777", "", 0, 1}};
    Deliver(57, notice);
    RightClick(0);  // the title: nothing
    EXPECT_EQ(driver.Window("UIMenuWnd"), nullptr);
    // Row 0 is the offline title and row 1 is 1001, so row 2 is 1002. Contacts use menu 130; the
    // call log rows further down use 129.
    RightClick(2);
    EXPECT_EQ(frame->SelectedKey(), "id1002");
    EXPECT_EQ(frame->MenuId(), 130);
    EXPECT_NE(driver.Window("UIMenuWnd"), nullptr);
}

TEST_F(MainFrameListsTest, DialFieldRules) {
    Open();
    auto* input = dynamic_cast<CEditUI*>(Control("input_edit"));
    EXPECT_EQ(input->GetHintText(), veltro::kDialPlaceholder);
    // With nothing dialled yet the field stays empty: its hint shows, never as text.
    frame->DialNumber();
    EXPECT_EQ(input->GetText(), "");
    EXPECT_TRUE(input->ShowsHint());

    input->SetText("  12345  ");
    frame->DialNumber();
    // The number is trimmed before it is dialled and before it is stored as the last one.
    EXPECT_EQ(veltro::mainenv::LoadOwnUser().lastCallNumber, "12345");
    // The call window started the service when it was created.
    EXPECT_EQ(fake.Sip().script.Calls(), (std::vector<std::string>{"Start  ", "MakeCall 12345"}));
    EXPECT_FALSE(Control("noticeinfo_view")->IsVisible());

    // Twelve digits are one more than the limit of 11, so the text appears in the notice view and
    // no call is made.
    input->SetText("123456789012");
    frame->DialNumber();
    EXPECT_EQ(Text("noticeinfo_text"), "所拨号码不能超过11位");
    EXPECT_TRUE(Control("noticeinfo_view")->IsVisible());

    input->SetText("12a45");
    frame->DialNumber();
    // The letter stops the dialling before anything is stored, so the last number is still the one
    // from the first call.
    EXPECT_EQ(veltro::mainenv::LoadOwnUser().lastCallNumber, "12345");

    // The placeholder set as real text counts as nothing dialled. The last number is put back into
    // the field but not called: the single MakeCall counted below is the one for 12345 at the
    // start.
    input->SetText(veltro::kDialPlaceholder);
    frame->DialNumber();
    EXPECT_EQ(input->GetText(), "12345");  // the last number comes back
    EXPECT_EQ(fake.Sip().script.Count("MakeCall"), 1);
}

TEST_F(MainFrameListsTest, VideoCallButtonDialsTheOnlineContactUnlessACallIsConnected) {
    fake.Contacts().contacts = {Contact("1001", 0), Contact("1002", 0)};
    Open();
    // In call state 3 the button still copies the number into the field but does not dial. Back in
    // state 0 the same button on another row makes the call.
    fake.Sip().callState = 3;
    Press(FindRowControl(Friends()->GetItemAt(2), "videoPhone_btn"));
    EXPECT_EQ(Text("input_edit"), "1002");
    EXPECT_EQ(fake.Sip().script.Count("MakeCall"), 0);
    fake.Sip().callState = 0;
    Press(FindRowControl(Friends()->GetItemAt(1), "videoPhone_btn"));
    EXPECT_EQ(fake.Sip().script.Count("MakeCall 1001"), 1);
}

TEST_F(MainFrameListsTest, DeletingAContactAsksAndDeletesOnlyOnYes) {
    fake.Contacts().contacts = {Contact("1001", 0), Contact("1002", 1)};
    Open();
    driver.QueueBoxAnswer(IDNO);
    // The rows are the online title, 1001, the offline title and 1002, so index 3 is the offline
    // contact. No leaves the list as it is, and the second press below can use the same index.
    Press(FindRowControl(Friends()->GetItemAt(3), "delete_btn"));
    ASSERT_EQ(driver.BoxesShown().size(), 1u);
    EXPECT_EQ(driver.BoxesShown()[0].text, "您确定要删除该好友么");
    EXPECT_EQ(driver.BoxesShown()[0].caption, "提示");
    EXPECT_EQ(fake.Contacts().script.Count("DeleteContact"), 0);

    driver.QueueBoxAnswer(IDYES);
    Press(FindRowControl(Friends()->GetItemAt(3), "delete_btn"));
    // The deletion is followed by a Sync as the last call to the contacts service.
    EXPECT_EQ(fake.Contacts().script.Calls().back(), "Sync");
    EXPECT_EQ(fake.Contacts().script.Count("DeleteContact id1002"), 1);
}

TEST_F(MainFrameListsTest, IndicesOutsideTheVectorsDoNothing) {
    fake.Contacts().contacts = {Contact("1001", 1)};
    Open();
    // These handlers take an index into their vector, not a row of the list, so titles do not
    // count. Negative and too large values must return before any question, dialling or deletion.
    frame->OnContactVideoCall(0);  // an offline contact is not in the online vector
    frame->OnContactVideoCall(-1);
    frame->OnContactDelete(5);
    frame->OnCallLogDial(0);
    frame->OnCallLogDelete(3);
    EXPECT_TRUE(driver.BoxesShown().empty());
    EXPECT_EQ(Text("input_edit"), "");
    EXPECT_EQ(fake.CallLogs().script.Count("DeleteCallLogsByNumber"), 0);
}

TEST_F(MainFrameListsTest, CallLogTabAndItsDeleteButtonRemoveEveryRowOfTheNumber) {
    // 2001 is added twice, first and last. The list shows one row for each number, and the later
    // entry puts 2001 on top.
    for (const char* number : {"2001", "2002", "2001"}) {
        CallLogInfo row;
        row.number = number;
        fake.CallLogs().AddCallLog(row);
    }
    Open();
    ASSERT_TRUE(driver.Click("UIMainFrame", "calllog_btn"));
    veltro::testing::PumpMessages();
    EXPECT_EQ(frame->CurrentTab(), 1);
    EXPECT_TRUE(Calls()->IsVisible());
    EXPECT_FALSE(Friends()->IsVisible());
    ASSERT_EQ(Calls()->GetCount(), 2);  // one row per number, newest first
    EXPECT_EQ(FindRowControl(Calls()->GetItemAt(0), "description_text")->GetText(), "2001");
    Press(FindRowControl(Calls()->GetItemAt(0), "delete_btn"));
    // Both entries for 2001 are gone and 2002 is left. Unlike a contact, a call log entry is
    // deleted without a question.
    EXPECT_EQ(fake.CallLogs().rows.size(), 1u);
    EXPECT_EQ(Calls()->GetCount(), 1);
    EXPECT_TRUE(driver.BoxesShown().empty());
}

TEST_F(MainFrameListsTest, CallLogRowMenuDeletesEveryRowOfTheSelectedNumber) {
    for (const char* number : {"2001", "2002", "2001"}) {
        CallLogInfo row;
        row.number = number;
        fake.CallLogs().AddCallLog(row);
    }
    Open();
    auto* notice = new Notice(0, "");
    notice->presences = {{"7777", "", 0, 1}};
    // Menus in the call log also wait for a first presence notice, so one is delivered before the
    // right click.
    Deliver(57, notice);
    frame->ShowCallLogTab();
    RightClick(1);  // rows: 2001 (newest), 2002
    EXPECT_EQ(frame->MenuId(), 129);
    EXPECT_EQ(frame->SelectedKey(), "2002");
    EXPECT_NE(driver.Window("UIMenuWnd"), nullptr);
    frame->OnMenuItemClick(0);  // "删除记录"
    EXPECT_EQ(fake.CallLogs().script.Count("DeleteCallLogsByNumber 2002"), 1);
    // One row for 2001 remains in the list although the service still holds both of its entries.
    EXPECT_EQ(Calls()->GetCount(), 1);
}

}  // namespace
