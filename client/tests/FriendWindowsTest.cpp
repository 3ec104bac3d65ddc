// The invitation and search windows on the fake business library: sending, adding, the result
// view, the search rules, the tiles and the messages between the two windows.
#include <gtest/gtest.h>

#include "client/common/ChildEvents.h"
#include "client/dialogs/AddFriendDialog.h"
#include "client/dialogs/FindFriendsDialog.h"
#include "client/tests/AccountTestSupport.h"
#include "client/user/BeanUserInfo.h"
#include "platform/ui/CContainerUI.h"
#include "platform/ui/FrameWidget.h"
#include "platform/ui/MessageBox.h"

namespace {

using veltro::AddFriendDialog;
using veltro::CFindFriendsDialog;
using veltro::testing::EventRecorder;
using veltro::testing::PumpMessages;
using Codes = std::vector<lumavo::ui::WPARAM>;

// The tests drive the invitation window and the search window, first apart and then together.
// Confirming an invitation sends a message and, in mode zero, also adds the contact; the outcome
// is reported to the search window as event codes. The search window turns requests and search
// answers from posted notices into tiles, and a tile's add button opens the invitation. Both
// windows take the user's own number and name from the global user info that the fixture fills
// first.
constexpr const char* kInvite = "UIAddFriend";
constexpr const char* kSearch = "UIFindFriendsFrame";

// The nickname is used for the name too, so a check on either text sees the same value.
ContactInfo Person(const std::string& number, const std::string& nickname, int friendState) {
    ContactInfo contact;
    contact.keloNumber = number;
    contact.nickname = nickname;
    contact.name = nickname;
    contact.friendState = friendState;
    return contact;
}

class FriendWindowsTest : public veltro::testing::SmallWindowTest {
protected:
    // These values reappear in the expectations, as in "SendMessage 10000001 小明 10002002" and the
    // heading "小明(10000001)".
    FriendWindowsTest() {
        g_pUserInfo->keloNum = "10000001";
        g_pUserInfo->nickName = "小明";
        g_pUserInfo->signature = "你好";
    }
    // The mode is given before the window opens, the texts and the target after it. Tests of the
    // invitation alone use this path; the combined test lets the search window open it.
    AddFriendDialog* OpenInvite(int mode, const ContactInfo& target) {
        auto* window = new AddFriendDialog();
        window->SetMode(mode);
        Open(window);
        window->ShowInvitation(target.nickname, veltro::OwnCardName());
        window->SetTarget(veltro::OwnNumber(), target);
        return window;
    }
    void TearDown() override { CloseAll({kInvite, kSearch}); }
};

TEST_F(FriendWindowsTest, InvitationThenContactInModeZero) {
    // The recorder takes the search window's name, so it receives the events meant for that window
    // and no real one is needed.
    EventRecorder search{kSearch, veltro::WM_FINDFRIENDS_EVENT};
    const struct {
        int addResult;
        std::string prompt;
    } cases[] = {{0, ""}, {1, "对方已经是的好友,不用重复添加"}, {-1, "添加失败"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.addResult);
        search.codes.clear();
        fake.Contacts().script.ClearCalls();
        // Scripts the answer of AddContact: 0 is success, while 1 and -1 each lead to a prompt of
        // their own.
        fake.Contacts().script.SetResult("AddContact", c.addResult);
        ContactInfo target = Person("10002002", "老张", 2);
        OpenInvite(AddFriendDialog::kModeInviteAndAdd, target);
        EXPECT_EQ(Text(kInvite, "usersignature_edit"), "小明");
        Click(kInvite, "confirmBtn");
        // The invitation goes out whatever AddContact answers, so this holds in all three cases.
        EXPECT_EQ(fake.Messages().script.Calls().back(), "SendMessage 10000001 小明 10002002");
        EXPECT_FALSE(Visible(kInvite, "normal"));
        EXPECT_TRUE(Visible(kInvite, "completeBtn"));
        // Only a successful add syncs the contacts and sends 1007. Otherwise the prompt tells the
        // reason and the search window hears nothing yet.
        if (c.addResult == 0) {
            EXPECT_EQ(fake.Contacts().script.Count("Sync"), 1);
            EXPECT_EQ(search.codes, Codes{1007});
        } else {
            EXPECT_EQ(fake.Contacts().script.Count("Sync"), 0);
            EXPECT_EQ(Text(kInvite, "prompt"), c.prompt);
            EXPECT_TRUE(search.codes.empty());
        }
        Click(kInvite, "completeBtn");
        // Code 1006 comes with the complete button, after a failed add too. After a success the
        // recorder thus holds 1007 and then 1006.
        EXPECT_EQ(search.codes.back(), 1006u);
        EXPECT_EQ(std::count(search.codes.begin(), search.codes.end(), 1006u), 1);
    }
}

// In this mode confirming keeps the entry view open, so a second click sends a second invitation,
// and no contact is added.
TEST_F(FriendWindowsTest, InvitationOnlyInModeOne) {
    ContactInfo target = Person("10002002", "", 2);
    OpenInvite(AddFriendDialog::kModeInviteOnly, target);
    driver.Control(kInvite, "usersignature_edit")->SetText("");
    Click(kInvite, "confirmBtn");
    Click(kInvite, "confirmBtn");
    EXPECT_EQ(fake.Messages().script.Count("SendMessage"), 2);
    // The two blanks in a row enclose the empty name; the number still takes the third place.
    EXPECT_EQ(fake.Messages().script.Calls().back(), "SendMessage 10000001  10002002");  // empty card name
    EXPECT_TRUE(Visible(kInvite, "normal"));
    EXPECT_EQ(fake.Contacts().script.Count("AddContact"), 0);

    // A negative result from sending brings up the error box.
    fake.Messages().script.SetResult("SendMessage", -2);
    Click(kInvite, "confirmBtn");
    EXPECT_EQ(driver.BoxesShown().back().text, "发送邀请失败，请您稍后再试");
}

TEST_F(FriendWindowsTest, SearchRules) {
    Open(new CFindFriendsDialog(), lumavo::ui::UI_WNDSTYLE_DIALOG);
    // Opening the window already asks for the stored messages, once.
    EXPECT_EQ(fake.Messages().script.Count("GetMessages"), 1);
    EXPECT_EQ(Text(kSearch, "username"), "小明(10000001)");
    // The kind follows from the length after trimming: 8 digits go out as "kelo", 9 and 11 as
    // "security". With 7 or 12 digits, or a blank inside, nothing is sent. The field's hint text
    // counts as nothing typed and gets a different box.
    const struct {
        std::string typed, kind, box;
    } cases[] = {
        {" 12345678 ", "kelo", ""},
        {"1234567", "", "输入查找帐号不是合法帐号，请重新输入"},
        {"123456789012", "", "输入查找帐号不是合法帐号，请重新输入"},
        {"123456789", "security", ""},
        {"13800000000", "security", ""},
        {"1234 5678", "", "输入查找帐号不是合法帐号，请重新输入"},
        {"请输入对方的视频号/手机号", "", "请先输入需要查找好友的账号，然后再点击查找"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        fake.Account().script.ClearCalls();
        driver.SetEdit(kSearch, "findFriend_edit", c.typed);
        Click(kSearch, "findBtn");
        if (c.box.empty()) {
            // Builds the expected argument by cutting the outer blanks, so " 12345678 " has to
            // arrive as "12345678".
            std::string trimmed = c.typed;
            trimmed.erase(0, trimmed.find_first_not_of(' '));
            trimmed.erase(trimmed.find_last_not_of(' ') + 1);
            EXPECT_EQ(fake.Account().script.Calls(), std::vector<std::string>{"SearchAccount " + c.kind + " " + trimmed});
        } else {
            EXPECT_EQ(fake.Account().script.Count("SearchAccount"), 0);
            EXPECT_EQ(driver.BoxesShown().back().text, c.box);
        }
    }
}

TEST_F(FriendWindowsTest, TilesFromRequestsAndSearchAnswers) {
    auto* window = Open(new CFindFriendsDialog(), lumavo::ui::UI_WNDSTYLE_DIALOG);
    Post(NOTICE_FRIEND_REQUESTS, [](Notice& n) {  // records without users: no tiles
        n.contacts = {Person("10002002", "老张", 1)};
    });
    EXPECT_TRUE(window->Results().empty());
    Post(NOTICE_FRIEND_REQUESTS, [](Notice& n) {
        // The three users are left blank. They just make the list non-empty, while the tiles take
        // their data from the contacts.
        n.users.resize(3);
        n.contacts = {Person("10002002", "老张", 1), Person("10003003", "老李", 3), Person("10004004", "老赵", 0)};
    });
    ASSERT_EQ(window->Results().size(), 3u);
    EXPECT_EQ(Text(kSearch, "prompt_text"), "请求添加您为好友");  // the first tile's

    // A tile of a contact shows "已添加" and does not react.
    auto* tiles = dynamic_cast<lumavo::ui::CContainerUI*>(driver.Control(kSearch, "find_friend_list"));
    ASSERT_NE(tiles, nullptr);
    ASSERT_EQ(tiles->GetCount(), 3);

    // Outside indexes do nothing; a known contact gets the box and no window.
    window->OnItemAdd(3);
    window->OnItemAdd(-1);
    // Puts the first tile's number into the fake's contact list. The tile itself keeps state 1, so
    // the box has to come from a look into that list.
    fake.Contacts().contacts.push_back(Person("10002002", "老张", 0));
    driver.QueueBoxAnswer(lumavo::ui::IDOK);
    window->OnItemAdd(0);
    // Lets posted messages run first; otherwise an invitation window about to open could escape
    // the next check.
    PumpMessages();
    EXPECT_EQ(driver.BoxesShown().back().text, "对方已经是您的好友了，不用重复添加了");
    EXPECT_EQ(driver.Window(kInvite), nullptr);

    // Search answers: the first user only; a failure empties the tiles.
    Post(NOTICE_SEARCH_ACCOUNT_SUCCESS, [](Notice& n) {
        n.users.resize(2);
        n.users[0].keloNumber = "10005005";
        n.users[0].nickname = "小王";
        n.users[1].keloNumber = "10006006";
    });
    ASSERT_EQ(window->Results().size(), 1u);
    EXPECT_EQ(window->Results()[0].keloNumber, "10005005");
    // The notice carries no relation, so the 2 has to be looked up for the found number.
    EXPECT_EQ(window->Results()[0].friendState, 2);  // GetRelation
    EXPECT_EQ(Text(kSearch, "nickname"), "小王");
    driver.QueueBoxAnswer(lumavo::ui::IDOK);
    // A success without users is treated as not found and opens a box, hence the queued answer.
    Post(NOTICE_SEARCH_ACCOUNT_SUCCESS, [](Notice&) {});
    EXPECT_EQ(driver.BoxesShown().back().text, "未查到该账户");
    driver.QueueBoxAnswer(lumavo::ui::IDOK);
    Post(NOTICE_SEARCH_ACCOUNT_FAILED, 404, "");
    EXPECT_TRUE(window->Results().empty());
    EXPECT_EQ(tiles->GetCount(), 0);
}

TEST_F(FriendWindowsTest, InvitationFromATileMarksItAddedAndASearchEndsIt) {
    auto* window = Open(new CFindFriendsDialog(), lumavo::ui::UI_WNDSTYLE_DIALOG);
    driver.SetEdit(kSearch, "findFriend_edit", "10005005");
    Click(kSearch, "findBtn");
    Post(NOTICE_SEARCH_ACCOUNT_SUCCESS, [](Notice& n) {
        n.users.resize(1);
        n.users[0].keloNumber = "10005005";
        n.users[0].nickname = "小王";
    });
    // The add button opens the invitation window modally; the test's pump ends that loop at once.
    window->OnItemAdd(0);
    PumpMessages();
    // The static accessor has to name the window while it is open; the end of the test relies on
    // it to see that it is gone.
    ASSERT_NE(CFindFriendsDialog::OpenInvitation(), nullptr);
    EXPECT_EQ(Text(kInvite, "usernickname_text"), "小王");
    Click(kInvite, "confirmBtn");
    // The confirmed invitation reaches back to the tile, which gets a new label and loses its
    // mouse input, so the same person cannot be added twice from it.
    EXPECT_EQ(Text(kSearch, "addfriends_btn"), "已添加");
    EXPECT_FALSE(driver.Control(kSearch, "addfriends_btn")->IsMouseEnabled());

    // A new search destroys the open invitation window.
    Click(kSearch, "find_friend_bnt");
    EXPECT_EQ(driver.Window(kInvite), nullptr);
    // The stored pointer has to be cleared along with the window, or later code would use a
    // destroyed object.
    EXPECT_EQ(CFindFriendsDialog::OpenInvitation(), nullptr);

    Key(kSearch, lumavo::ui::VK_ESCAPE);
    EXPECT_EQ(CFindFriendsDialog::Current(), nullptr);
    ExpectEndedClean(kSearch);
}

}  // namespace
