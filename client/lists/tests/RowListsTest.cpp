/*
 * Checks the friends and call log lists inside a real host window, from the skin names that create
 * them to row order, row contents, button presses and wheel scrolling. Tests fill a list through
 * AddNode, look controls up by row and name with RowControl, and send events straight to a control
 * with Press, so no pointer or hit test takes part. RecordingDelegate turns the callbacks into
 * strings that can be compared in order. Timed motion advances on the fixture's manual clock.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "client/lists/CallLogsListUI.h"
#include "client/lists/FriendsListUI.h"
#include "client/lists/RowControls.h"
#include "client/lists/tests/ListHost.h"
#include "platform/ui/CButtonUI.h"

using namespace lumavo;
using namespace lumavo::client;
using lumavo::client::testing::ListHostTest;

namespace {

// Records every delegate call as "<slot>:<index>".
class RecordingDelegate : public IContactItemDelegate, public ICallLogItemDelegate {
public:
    // One log serves both interfaces; the index after the colon is the one the test gave AddNode,
    // not the list row.
    std::vector<std::string> calls;
    std::function<void()> onDelete;

    void OnItemLogo(int index) override { calls.push_back("logo:" + std::to_string(index)); }
    void OnItemVideoCall(int index) override { calls.push_back("video:" + std::to_string(index)); }
    void OnItemIpCall(int index) override { calls.push_back("ip:" + std::to_string(index)); }
    void OnItemDelete(int index) override {
        calls.push_back("delete:" + std::to_string(index));
        // The call is logged before the hook runs, so the entry is there even when the hook
        // rebuilds the list; an unset hook is skipped.
        if (onDelete) onDelete();
    }
};

ContactInfo Contact(const std::string& kelo, const std::string& name, int32_t device = 1,
                    const std::string& phone = "13800000000") {
    ContactInfo contact;
    contact.id = "id" + kelo;
    contact.keloNumber = kelo;
    contact.name = name;
    contact.phone = phone;
    contact.deviceType = device;
    return contact;
}

void Press(ui::CControlUI* control) {
    // A fatal assertion leaves only this helper, so on a null control the test goes on with the
    // failure recorded and no event sent.
    ASSERT_NE(control, nullptr);
    ui::TEventUI event;
    event.Type = ui::UIEVENT_BUTTONDOWN;
    event.pSender = control;
    control->Event(event);
}

ui::CControlUI* RowControl(ui::CListUI* list, int row, const char* name) {
    return FindRowControl(list->GetItemAt(row), name);
}

class RowListsTest : public ListHostTest {
protected:
    FriendsListUI* Friends() { return List<FriendsListUI>("friend_list"); }
    CallLogsListUI* CallLogs() { return List<CallLogsListUI>("calllog_list"); }
};

TEST(DialogBuilderCallbackEx, MakesTheFourListsByTheirExactNames) {
    CDialogBuilderCallbackEx callback;
    const std::pair<const char*, const char*> table[] = {
        {"FriendsList", "FriendsListUI"},
        {"CallLogsList", "CallLogsListUI"},
        {"FindFriendsList", "FindFriendListUI"},
        {"ShareAlbumsList", "ShareAlbumsListUI"},
    };
    for (const auto& [name, className] : table) {
        // The unique_ptr takes the new control, as no container adopts it in this test.
        std::unique_ptr<ui::CControlUI> control(callback.CreateControl(name));
        ASSERT_NE(control, nullptr) << name;
        EXPECT_STREQ(control->GetClass(), className);
    }
    // Names are matched exactly: a change of case, the plain list name, the class name and an
    // empty name yield no control.
    for (const char* other : {"friendslist", "List", "FriendsListUI", ""}) {
        EXPECT_EQ(callback.CreateControl(other), nullptr) << other;
    }
    EXPECT_EQ(callback.CreateControl(nullptr), nullptr);
}

TEST_F(RowListsTest, ListsRefuseTheOtherKindOfElementFromOutside) {
    struct Case {
        ui::CListUI* list;
        bool takesLabel;
    };
    // The friends list takes container elements and the call log list takes labels, so one pair of
    // elements tests both directions.
    for (const Case& c : {Case{Friends(), false}, Case{CallLogs(), true}}) {
        ASSERT_NE(c.list, nullptr);
        auto* label = new ui::CListLabelElementUI();
        auto* container = new ui::CListContainerElementUI();
        EXPECT_EQ(c.list->Add(label), c.takesLabel);
        EXPECT_EQ(c.list->Add(container), !c.takesLabel);
        EXPECT_EQ(c.list->AddAt(nullptr, 0), false);
        ASSERT_EQ(c.list->GetCount(), 1);
        // RemoveAt looks at the element at the index.
        EXPECT_TRUE(c.list->RemoveAt(0));
        // The refused element never joined the list, so the test still owns it: the container for
        // the call logs, the label for the friends.
        delete (c.takesLabel ? static_cast<ui::CControlUI*>(container) : label);
        EXPECT_EQ(c.list->GetCount(), 0);
    }
}

TEST_F(RowListsTest, RowsGoUnderTheirGroupTitleInOrder) {
    FriendsListUI* list = Friends();
    RecordingDelegate delegate;
    list->SetItemDelegate(&delegate);
    const ContactInfo a = Contact("1001", "A"), b = Contact("1002", "B"), c = Contact("1003", "C");

    // A null contact with a null parent and index -1 makes a group title, a folder node at level
    // 0.
    ListTreeNode* online = list->AddNode(nullptr, kOnlineGroup, nullptr, -1);
    ASSERT_NE(online, nullptr);
    EXPECT_TRUE(online->folder);
    EXPECT_EQ(online->level, 0);
    ASSERT_NE(list->AddNode(&a, kOnlineGroup, online, 0), nullptr);
    ListTreeNode* offline = list->AddNode(nullptr, kOfflineGroup, nullptr, -1);
    // B is added when the offline title already exists, so it has to be put in the middle, at row
    // 2, and not at the end.
    ListTreeNode* row = list->AddNode(&b, kOnlineGroup, online, 1);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->level, 1);
    EXPECT_FALSE(row->folder);
    list->AddNode(&c, kOfflineGroup, offline, 2);

    // Title, first row right after it, the later row after the group's last, then the second group.
    const std::vector<std::string> expected = {kOnlineGroup, "A", "B", kOfflineGroup, "C"};
    ASSERT_EQ(list->GetCount(), 5);
    for (int i = 0; i < 5; ++i) {
        const char* name = i == 0 || i == 3 ? "titlename" : "nickname";
        EXPECT_EQ(RowControl(list, i, name)->GetText(), expected[static_cast<size_t>(i)]) << i;
    }
    EXPECT_EQ(RowControl(list, 0, "title")->GetBkColor(), 0xFF4CC1EFu);
    EXPECT_EQ(RowControl(list, 3, "title")->GetBkColor(), 0xFFC6C6C6u);
    // A row's tag holds the address of its tree node, which ties the visible row to the tree.
    EXPECT_EQ(list->GetItemAt(4)->GetTag(), reinterpret_cast<uintptr_t>(offline->children.back().get()));

    list->RemoveAll();
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_TRUE(list->Root()->children.empty());
}

TEST_F(RowListsTest, ContactRowShowsTheRecordAndGreysOfflineContacts) {
    FriendsListUI* list = Friends();
    ListTreeNode* online = list->AddNode(nullptr, kOnlineGroup, nullptr, -1);
    ListTreeNode* offline = list->AddNode(nullptr, kOfflineGroup, nullptr, -1);
    // No name, no phone and device type 4: the name line falls back to the nickname, the phone
    // label hides and no device picture is set.
    ContactInfo nick = Contact("1001", "", 4, "");
    nick.nickname = "Nick";
    const ContactInfo phone = Contact("1002", "Phone", 2);
    const ContactInfo away = Contact("1003", "Away", 3);
    list->AddNode(&nick, kOnlineGroup, online, 0);
    list->AddNode(&phone, kOnlineGroup, online, 1);
    list->AddNode(&away, kOfflineGroup, offline, 2);

    // Rows: 0 title, 1 nick, 2 phone, 3 title, 4 away.
    EXPECT_EQ(RowControl(list, 1, "nickname")->GetText(), "Nick");
    EXPECT_EQ(RowControl(list, 1, "description_text")->GetText(), "1001");
    EXPECT_FALSE(RowControl(list, 1, "phonenumber_lb")->IsVisible());
    EXPECT_EQ(dynamic_cast<ui::CButtonUI*>(RowControl(list, 1, "device_btn"))->GetNormalImage(), "");
    EXPECT_FALSE(RowControl(list, 1, "delete_btn")->IsMouseEnabled());

    EXPECT_EQ(RowControl(list, 2, "phonenumber_text")->GetText(), "13800000000");
    auto* device = dynamic_cast<ui::CButtonUI*>(RowControl(list, 2, "device_btn"));
    EXPECT_EQ(device->GetNormalImage(), "phone.png");
    EXPECT_EQ(device->GetBkImage(), "phone.png");

    // A contact in the offline group keeps these buttons, but they take no mouse and use the same
    // grey as the group's title.
    for (const char* name : {"videoPhone_btn", "ipPhone_btn", "logo"}) {
        auto* button = dynamic_cast<ui::CButtonUI*>(RowControl(list, 4, name));
        EXPECT_FALSE(button->IsMouseEnabled()) << name;
        EXPECT_EQ(button->GetBkColor(), 0xFFC6C6C6u) << name;
    }
    EXPECT_EQ(dynamic_cast<ui::CButtonUI*>(RowControl(list, 4, "ipPhone_btn"))->GetNormalImage(),
              "file='ic_ip_call.png' corner='2,1,2,1' fade='100'");
    EXPECT_EQ(RowControl(list, 4, "logo")->GetBkImage(), "setting_tabbtn_clicked.png");
}

TEST_F(RowListsTest, ContactButtonsReportTheRowIndexAndSelectTheRow) {
    FriendsListUI* list = Friends();
    RecordingDelegate delegate;
    ListTreeNode* online = list->AddNode(nullptr, kOnlineGroup, nullptr, -1);
    const ContactInfo a = Contact("1001", "A"), b = Contact("1002", "B");
    list->AddNode(&a, kOnlineGroup, online, 0);
    list->AddNode(&b, kOnlineGroup, online, 1);

    Press(RowControl(list, 2, "videoPhone_btn"));  // no delegate yet: nothing is called
    list->SetItemDelegate(&delegate);
    // The title takes row 0, so the row at 2 was added with index 1; the delegate gets the 1,
    // while the selection checked below is the row, 2.
    for (const char* name : {"logo", "videoPhone_btn", "ipPhone_btn", "delete_btn"}) Press(RowControl(list, 2, name));
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"logo:1", "video:1", "ip:1", "delete:1"}));
    EXPECT_EQ(list->GetCurSel(), 2);
}

TEST_F(RowListsTest, CallLogRowShowsNameTimeAndDirection) {
    // The time expected from ShownTime is in UTC, so the zone is pinned, and tzset makes the C
    // library read the changed variable.
    setenv("TZ", "UTC", 1);
    tzset();
    CallLogsListUI* list = CallLogs();
    struct Case {
        const char* name;
        const char* nickname;
        const char* nameLine;
        bool numberLine;  // the number below the name line
    };
    // A name equal to the number counts as no name, so "1001" with "nick" shows the nickname. With
    // no name at all, the number fills the name line and still shows below it.
    const Case names[] = {
        {"", "", "1001", true},
        {"Anna", "nick", "Anna", true},
        {"1001", "nick", "nick", true},
        {"", "nick", "nick", true},
        {"1001", "", "1001", false},  // a name that is only the number: the number once, no empty line
    };
    for (const Case& c : names) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.nickname);
        CallLogInfo record;
        record.number = "1001";
        record.name = c.name;
        record.nickname = c.nickname;
        list->RemoveAll();
        ASSERT_NE(list->AddNode(record, 0), nullptr);
        EXPECT_EQ(RowControl(list, 0, "nickname")->GetText(), c.nameLine);
        EXPECT_EQ(RowControl(list, 0, "description_text")->IsVisible(), c.numberLine);
    }
    EXPECT_EQ(CallLogsListUI::ShownTime(1700000000), "11月14日 22:13:20");

    list->RemoveAll();
    CallLogInfo in;
    in.number = "2001";
    in.callType = 1;
    // The copy keeps the number and differs in call type: 1 gives the incoming picture, 0 the
    // outgoing one.
    CallLogInfo out = in;
    out.callType = 0;
    list->AddNode(in, 0);
    list->AddNode(out, 1);
    EXPECT_EQ(dynamic_cast<ui::CButtonUI*>(RowControl(list, 0, "callstatus_btn"))->GetNormalImage(),
              "ic_callin_connected.png");
    EXPECT_EQ(dynamic_cast<ui::CButtonUI*>(RowControl(list, 1, "callstatus_btn"))->GetNormalImage(),
              "ic_callout_connected.png");
    EXPECT_EQ(RowControl(list, 1, "description_text")->GetText(), "2001");
    EXPECT_EQ(RowControl(list, 1, "phonenumber_text")->GetText(), "");
}

TEST_F(RowListsTest, CallLogDeleteMayRefillTheListDuringThePress) {
    CallLogsListUI* list = CallLogs();
    RecordingDelegate delegate;
    list->SetItemDelegate(&delegate);
    CallLogInfo record;
    record.number = "2001";
    for (int i = 0; i < 3; ++i) list->AddNode(record, i);
    // The hook removes the row whose button is still handling its press, so that row's controls
    // must survive until the event has returned.
    delegate.onDelete = [&] {
        list->RemoveAll();
        list->AddNode(record, 0);
    };
    Press(RowControl(list, 2, "delete_btn"));
    Press(RowControl(list, 0, "videoPhone_btn"));
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"delete:2", "video:0"}));
    EXPECT_EQ(list->GetCount(), 1);
    // Runs deferred deletions now, while the list and the delegate still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(RowListsTest, WheelOnARowScrollsTheListOnTheTimer) {
    FriendsListUI* list = Friends();
    ListTreeNode* online = list->AddNode(nullptr, kOnlineGroup, nullptr, -1);
    std::vector<ContactInfo> contacts;
    // The vector is filled completely before addresses are taken, because a later push_back could
    // move the contacts and leave earlier pointers dangling.
    for (int i = 0; i < 20; ++i) contacts.push_back(Contact(std::to_string(1000 + i), "C"));
    for (int i = 0; i < 20; ++i) list->AddNode(&contacts[static_cast<size_t>(i)], kOnlineGroup, online, i);
    ASSERT_GT(list->GetScrollRange(), 0);

    ui::TEventUI wheel;
    wheel.Type = ui::UIEVENT_SCROLLWHEEL;
    wheel.wParam = ui::SB_LINEDOWN;
    ui::CControlUI* row = list->GetItemAt(3);
    wheel.pSender = row;
    row->Event(wheel);  // rows pass the wheel up to the list
    EXPECT_EQ(list->Kinetic().Delta(), -8);
    // 50 ms covers one step, truncate(0.81 * 8) = 6; the following second runs the motion out at 6
    // + 5 + 3 + 2 + 2 + 1 = 19.
    driver.Advance(50);
    EXPECT_EQ(list->GetScrollPos(), 6);
    driver.Advance(1000);
    EXPECT_TRUE(list->Kinetic().Idle());
    EXPECT_EQ(list->GetScrollPos(), 19);
}

}  // namespace
