// A user's walk through the main window and the windows it opens, on a real X display (Qt's xcb
// platform on Xvfb), with no window manager and with openbox: every click and key goes through the
// X server (XTest), message boxes and file dialogs are the real ones, and each effect is read back
// from the window after the input. Each window is closed by its × and by Escape, and the owner
// must answer a click afterwards. The business library is the fake one.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/mainframe/MainFrameEnv.h"
#include "client/tests/MainFrameTestSupport.h"
#include "client/tests/UserWalk.h"
#include "client/tests/WalkScript.h"
#include "client/tests/XcbTestApp.h"
#include "platform/ui/CButtonUI.h"
#include "platform/ui/CControlUI.h"
#include "platform/ui/CEditUI.h"
#include "platform/ui/CValueUI.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiTimers.h"

namespace veltro::testing {
namespace {

using lumavo::doubles::kKeyEscape;
using lumavo::doubles::kKeyReturn;

constexpr const char* kMain = "UIMainFrame";
constexpr const char* kMenu = "UIMenuWnd";
constexpr const char* kSettings = "UISettingFrame";
constexpr const char* kRemark = "UIRemarkDialog";
constexpr const char* kAlbums = "UIShareAlbumsDialog";
constexpr const char* kFind = "UIFindFriendsFrame";
constexpr const char* kAddFriend = "UIAddFriend";
constexpr const char* kCall = "UIVideoFrame";
constexpr const char* kVolume = "UIMicControl";

bool Shown(const char* windowClass) {
    QWidget* widget = WidgetOf(windowClass);
    return widget && widget->isVisible();
}

class WalkMainTest : public MainFrameFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        MainFrameFixture::SetUp();
        // The user answers the real boxes and file dialogs; timers run on Qt's clock.
        lumavo::ui::SetBoxResponder(nullptr);
        lumavo::ui::SetTimerClock(nullptr);
        ASSERT_TRUE(user.Connected());
        ASSERT_TRUE(managers.Ready());
        g_pUserInfo->keloNum = "10001001";
        g_pUserInfo->nickName = "ann";
        g_pUserInfo->password = "secret1";
        mainenv::SetIconFolder(g_pUserInfo->keloNum);  // as the login does
        fake.Contacts().contacts = {Contact("10002002", 0), Contact("10003003", 1)};
        Open();
        ASSERT_TRUE(WaitForWindow(kMain));
        auto* presence = new Notice(0, "");
        presence->presences.push_back(PresenceInfo{"10002002", "", 0, 3});
        Deliver(NOTICE_PRESENCE_LIST, presence);  // item menus open once presence was seen
    }

    // Runs the steps; whatever a failed walk left open is closed from the innermost loop.
    void Walk(WalkStep steps) {
        EXPECT_TRUE(RunWalk(std::move(steps), [this] {
            RejectMessageBoxes();
            CloseSubWindows();
        })) << "the walk did not end in time";
    }

    lumavo::ui::CControlUI* C(const char* windowClass, const std::string& name) { return driver.Control(windowClass, name); }
    std::string TextOf(const char* windowClass, const std::string& name) {
        const auto state = driver.Read(windowClass, name);
        return state ? state->text : std::string("<none>");
    }
    bool Visible(const char* windowClass, const std::string& name) {
        const auto state = driver.Read(windowClass, name);
        return state && state->visible;
    }
    void Post(int type, Notice* notice) { fake.Hub().PostNotice(type, notice); }

    WalkStep Click(const char* windowClass, std::string name) {
        co_await ClickOn(user, C(windowClass, name), std::string(windowClass) + "/" + name);
    }

    // The main window takes a click again: its tabs switch the lists.
    WalkStep MainAnswers() {
        CO_STOP_IF_FAILED();
        co_await Click(kMain, "calllog_btn");
        EXPECT_TRUE(co_await Until([this] { return frame->CurrentTab() == 1 && Visible(kMain, "calllog_list"); }))
            << "the main window does not answer";
        co_await Click(kMain, "contact_btn");
        EXPECT_TRUE(co_await Until([this] { return frame->CurrentTab() == 2 && Visible(kMain, "friend_list"); }));
    }

    WalkStep OpenMenuItem(std::string item) {
        CO_STOP_IF_FAILED();
        co_await Click(kMain, "menubtn");
        CO_ASSERT(co_await Until([] { return Shown(kMenu); }));
        co_await Click(kMenu, item);
    }

    // The menu of the first online contact (right button on its row).
    WalkStep OpenContactMenuItem(std::string item) {
        CO_STOP_IF_FAILED();
        co_await ClickOn(user, C(kMain, "friend_list/nickname"), "contact row", std::nullopt, 3);
        CO_ASSERT(co_await Until([] { return Shown(kMenu); }));
        co_await Click(kMenu, item);
    }

    // Gives the window the keyboard as a user does: a click on a free spot of it (the window
    // that opened it may still hold the focus, a menu gives it back to its owner).
    WalkStep FocusWindow(const char* windowClass) {
        QWidget* window = WidgetOf(windowClass);
        CO_ASSERT(window != nullptr);
        const QPoint spots[] = {{window->width() / 2, 6}, {8, window->height() / 2}, {window->width() / 3, 6}};
        std::optional<QPoint> free;
        for (const QPoint& spot : spots) {
            QWidget* under = window->childAt(spot);
            if (dynamic_cast<lumavo::ui::CButtonUI*>(under) || (under && under->focusPolicy() != Qt::NoFocus)) continue;
            free = spot;
            break;
        }
        CO_ASSERT(free.has_value());
        // A window manager may still be placing the window: click where the X server has it once it
        // agrees with Qt, and again when a click was lost in the placing.
        bool active = false;
        for (int attempt = 0; attempt < 3 && !active; ++attempt) {
            user.Settled(window);
            const QPoint point = user.OnScreenAt(window, *free);
            user.Input().Click(point.x(), point.y());
            active = co_await Until([window] { return window->isActiveWindow(); }, 3000);
        }
        EXPECT_TRUE(active) << windowClass << " takes no focus";
    }

    // Closes the window of `windowClass` by its × ("closebtn") or by Escape, then checks that it
    // is gone and that the main window answers.
    WalkStep CloseAndBackToMain(const char* windowClass, bool byEscape) {
        SCOPED_TRACE(std::string(windowClass) + (byEscape ? " by Escape" : " by its close button"));
        if (byEscape) {
            co_await FocusWindow(windowClass);
            co_await PressKey(user, kKeyEscape);
        } else {
            co_await Click(windowClass, "closebtn");
        }
        CO_ASSERT(co_await Until([windowClass] { return !Shown(windowClass); }));
        co_await MainAnswers();
    }

    // Opens the window of `windowClass` by `open` and closes it by its ×, then again by Escape.
    WalkStep OpenAndCloseBothWays(std::function<WalkStep()> open, const char* windowClass) {
        for (const bool byEscape : {false, true}) {
            CO_STOP_IF_FAILED();
            co_await open();
            CO_ASSERT(co_await Until([windowClass] { return Shown(windowClass); }));
            co_await CloseAndBackToMain(windowClass, byEscape);
        }
    }

    WalkStep MainWindowSteps();
    WalkStep MenuSteps();
    WalkStep SettingsSteps();
    WalkStep ContactMenuSteps();
    WalkStep AlbumSteps(std::string picture);
    WalkStep ChoosePicture(std::string picture);
    WalkStep FindFriendsSteps();
    WalkStep InvitationSteps();
    WalkStep CallSteps();

    WindowManagers managers{XcbDisplayName(), GetParam()};
    XUser user{XcbDisplayName(), driver};
};

WalkStep WalkMainTest::MainWindowSteps() {
    co_await MainAnswers();
    // The dial pad: a typed number is dialled by the button and by Enter.
    co_await TypeInto(user, C(kMain, "input_edit"), "10002002", "10002002");
    co_await Click(kMain, "send_dialer_btn");
    EXPECT_TRUE(co_await Until([this] { return fake.Sip().script.Count("MakeCall") == 1; }));
    co_await PressKey(user, kKeyReturn);
    EXPECT_TRUE(co_await Until([this] { return fake.Sip().script.Count("MakeCall") == 2; }));
    // A contact row's video button dials its number.
    co_await Click(kMain, "friend_list/videoPhone_btn");
    EXPECT_TRUE(co_await Until([this] { return fake.Sip().script.Count("MakeCall") == 3; }));
    EXPECT_EQ(fake.Sip().script.Calls().back(), "MakeCall 10002002");
    // The notice bar shows a service text and its button closes it.
    Post(NOTICE_SIP_START_RESULT, new Notice(5, "网络连接失败"));
    CO_ASSERT(co_await Until([this] { return Visible(kMain, "noticeinfo_view"); }));
    EXPECT_EQ(TextOf(kMain, "noticeinfo_text"), "网络连接失败");
    co_await Click(kMain, "closenotice_bnt");
    EXPECT_TRUE(co_await Until([this] { return !Visible(kMain, "noticeinfo_view"); }));
}

TEST_P(WalkMainTest, MainWindowDialPadListsAndNoticeBar) { Walk(MainWindowSteps()); }

WalkStep WalkMainTest::MenuSteps() {
    // "检查更新": the answer that nothing is newer comes as a box.
    fake.Helper().script.OnCall("CheckUpdate", [this] {
        auto* notice = new Notice(0, "");
        notice->update.currentVersion = notice->update.newVersion = "1.0.0.1";
        Post(NOTICE_CHECK_UPDATE_SUCCESS, notice);
    });
    co_await OpenMenuItem("menuitem1");
    co_await AnswerBox(user, "当前版本已是最新版本", QMessageBox::Ok);
    co_await MainAnswers();
    // "关于Lumavo" opens the about box; × and Escape close it.
    co_await OpenAndCloseBothWays([this] { return OpenMenuItem("menuitem4"); }, "UIAboutDialog");
}

TEST_P(WalkMainTest, MenuEntriesOpenTheirWindowsAndBoxes) { Walk(MenuSteps()); }

WalkStep WalkMainTest::SettingsSteps() {
    fake.Account().script.OnCall("SetAccount", [this] {
        Post(NOTICE_SET_ACCOUNT_SUCCESS, new Notice(0, ""));
        Post(NOTICE_SET_ATTR_APP_SUCCESS, new Notice(0, ""));
    });
    // Opened by a click on the own avatar.
    co_await Click(kMain, "logo");
    CO_ASSERT(co_await Until([] { return Shown(kSettings); }));

    // Tab 1: nickname, gender, introduction, saved with one "保存成功".
    co_await TypeInto(user, C(kSettings, "usernickname_edit"), "bob", "annbob");
    CO_STOP_IF_FAILED();
    co_await TypeInto(user, C(kSettings, "usersignature_edit"), "hi", "hi");
    auto* gender = C(kSettings, "sex_combo")->findChild<QComboBox*>();
    CO_ASSERT(gender != nullptr);
    // The press opens the list, which takes the release.
    const QPoint box = user.OnScreenAt(gender);
    user.Input().Click(box.x(), box.y());
    CO_ASSERT(co_await Until([gender] { return gender->view()->isVisible(); }));
    QAbstractItemView* items = gender->view();
    co_await ClickOn(user, items->viewport(), "女", items->visualRect(gender->model()->index(1, 0)).center());
    EXPECT_TRUE(co_await Until([gender] { return gender->currentIndex() == 1; }));
    co_await Click(kSettings, "saveBtn");
    co_await AnswerBox(user, "保存成功", QMessageBox::Ok);
    EXPECT_EQ(fake.Account().lastSetAccount.nickname, "annbob");
    EXPECT_EQ(fake.Account().lastSetAccount.gender, "女");
    EXPECT_EQ(fake.Account().lastSetAccount.introduction, "hi");
    EXPECT_EQ(TextOf(kSettings, "usernickname_text"), "annbob");

    // Tab 2: the passwords are checked before anything is sent.
    co_await Click(kSettings, "pwdBtn");
    EXPECT_TRUE(co_await Until([this] { return Visible(kSettings, "ui_pwd_change"); }));
    EXPECT_FALSE(Visible(kSettings, "ui_personal_information"));
    co_await TypeInto(user, C(kSettings, "userpwd_edit"), "secret1", "secret1");
    co_await TypeInto(user, C(kSettings, "usernewpwd_edit"), "abcdef", "abcdef");
    co_await TypeInto(user, C(kSettings, "userconfirmpwd_edit"), "abcdeg", "abcdeg");
    co_await Click(kSettings, "saveBtn");
    co_await AnswerBox(user, "新密码和确认密码不匹配!", QMessageBox::Ok);
    EXPECT_EQ(fake.Account().script.Count("ChangePassword"), 0);

    // Tab 4: the start-up option is ticked and saved.
    co_await Click(kSettings, "automaticStartBtn");
    EXPECT_TRUE(co_await Until([this] { return Visible(kSettings, "ui_automaticStart"); }));
    EXPECT_FALSE(Visible(kSettings, "ui_pwd_change"));
    co_await Click(kSettings, "automatic_btn");
    EXPECT_TRUE(co_await Until([this] { return driver.Read(kSettings, "automatic_btn")->selected; }));
    co_await Click(kSettings, "saveBtn");
    co_await AnswerBox(user, "保存成功", QMessageBox::Ok);
    EXPECT_TRUE(g_pUserInfo->autoStart);

    // Back on tab 1; the typed passwords make × ask first: Cancel keeps the window.
    co_await Click(kSettings, "dataBtn");
    EXPECT_TRUE(co_await Until([this] { return Visible(kSettings, "ui_personal_information"); }));
    co_await Click(kSettings, "closebtn");
    co_await AnswerBox(user, "您还有未保存的信息没有处理，您确定退出么", QMessageBox::Cancel);
    EXPECT_TRUE(Shown(kSettings));
    co_await CloseAndBackToMain(kSettings, true);

    // Again from the menu's "个人资料": nothing changed, so × closes at once.
    co_await OpenMenuItem("menuitem0");
    CO_ASSERT(co_await Until([] { return Shown(kSettings); }));
    EXPECT_EQ(TextOf(kSettings, "usernickname_edit"), "annbob");
    co_await CloseAndBackToMain(kSettings, false);
}

TEST_P(WalkMainTest, SettingsTakesInputOnEveryTabAndClosesEveryWay) { Walk(SettingsSteps()); }

WalkStep WalkMainTest::ContactMenuSteps() {
    // "修改备注姓名": the typed name is saved and shown in the list.
    co_await OpenContactMenuItem("menuitem2");
    CO_ASSERT(co_await Until([] { return Shown(kRemark); }));
    co_await TypeInto(user, C(kRemark, "remark_name"), "x", "n10002002x");
    CO_STOP_IF_FAILED();
    fake.Contacts().contacts[0].name = "n10002002x";  // what the contact service then holds
    co_await Click(kRemark, "confirm_btn");
    EXPECT_TRUE(co_await Until([] { return !Shown(kRemark); }));
    const std::vector<std::string> calls = fake.Contacts().script.Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "UpdateContactName id10002002 n10002002x"), calls.end());
    EXPECT_TRUE(co_await Until([this] { return TextOf(kMain, "friend_list/nickname") == "n10002002x"; }));
    co_await MainAnswers();
    co_await OpenAndCloseBothWays([this] { return OpenContactMenuItem("menuitem2"); }, kRemark);
    // "删除好友" asks first; No keeps the contact.
    co_await OpenContactMenuItem("menuitem0");
    co_await AnswerBox(user, "您确定要删除该好友么", QMessageBox::No);
    EXPECT_EQ(fake.Contacts().script.Count("DeleteContact"), 0);
    co_await MainAnswers();
}

TEST_P(WalkMainTest, ContactMenuRemarkEditorAndDeleteQuestion) { Walk(ContactMenuSteps()); }

WalkStep WalkMainTest::ChoosePicture(std::string picture) {
    // Chosen in the file dialog by its path typed and Enter.
    co_await Click(kAlbums, "choosePhotoBtn");
    QFileDialog* dialog = nullptr;
    CO_ASSERT(co_await Until([&dialog] {
        dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        return dialog && dialog->isVisible();
    }));
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    CO_ASSERT(name != nullptr);
    CO_ASSERT(co_await Until([name] { return name->hasFocus(); }));
    for (const char c : picture) user.Input().Key(static_cast<unsigned char>(c));
    CO_ASSERT(co_await Until([name, &picture] { return name->text().toStdString() == picture; }));
    co_await PressKey(user, kKeyReturn);
    CO_ASSERT(co_await Until([this] { return Visible(kAlbums, "sharePhotoUI"); }));
    EXPECT_FALSE(Visible(kAlbums, "choosePhotoUI"));
}

WalkStep WalkMainTest::AlbumSteps(std::string picture) {
    co_await OpenContactMenuItem("menuitem1");  // "分享相册"
    CO_ASSERT(co_await Until([] { return Shown(kAlbums); }));
    EXPECT_EQ(TextOf(kAlbums, "shareKelo"), "分享给：(10002002)");
    // A picture chosen; emptied by "emptybtn"; chosen again.
    co_await ChoosePicture(picture);
    co_await Click(kAlbums, "emptybtn");
    EXPECT_TRUE(co_await Until([this] { return Visible(kAlbums, "choosePhotoUI") && !Visible(kAlbums, "emptybtn"); }));
    co_await ChoosePicture(picture);
    EXPECT_EQ(TextOf(kAlbums, "share_text").rfind("共1张图片,", 0), 0u) << TextOf(kAlbums, "share_text");
    // Shared; the success box closes the window.
    co_await Click(kAlbums, "sharePhotoBtn");
    EXPECT_TRUE(co_await Until([this] { return fake.Messages().script.Count("ShareAlbum") == 1; }));
    auto* result = new Notice(0, "");
    result->value = 10;
    Post(NOTICE_ALBUM_SHARE_RESULT, result);
    co_await AnswerBox(user, "分享给10002002的照片成功", QMessageBox::Ok);
    EXPECT_TRUE(co_await Until([] { return !Shown(kAlbums); }));
    co_await MainAnswers();
    co_await OpenAndCloseBothWays([this] { return OpenContactMenuItem("menuitem1"); }, kAlbums);
}

TEST_P(WalkMainTest, AlbumSharingPicksSharesAndCloses) {
    const std::string picture = home.File("pic1.png");
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(QString::fromStdString(picture)));
    Walk(AlbumSteps(picture));
}

WalkStep WalkMainTest::FindFriendsSteps() {
    // The friend requests listed when the window opens.
    fake.Messages().script.OnCall("GetMessages", [this] {
        auto* requests = new Notice(0, "");
        requests->users.push_back(UserInfo{});
        ContactInfo asker = Contact("10004004", 1, "");
        asker.nickname = "dan";
        asker.friendState = 3;
        requests->contacts.push_back(asker);
        Post(NOTICE_FRIEND_REQUESTS, requests);
    });
    co_await Click(kMain, "newmessage");
    CO_ASSERT(co_await Until([] { return Shown(kFind); }));
    CO_ASSERT(co_await Until([this] { return TextOf(kFind, "find_friend_list/addfriends_btn") == "接受"; }));
    EXPECT_EQ(TextOf(kFind, "find_friend_list/prompt_text"), "对方邀请添加您为好友");
    // Accepting opens the invitation window; confirming sends the card and adds the contact.
    co_await Click(kFind, "find_friend_list/addfriends_btn");
    CO_ASSERT(co_await Until([] { return Shown(kAddFriend); }));
    EXPECT_EQ(TextOf(kAddFriend, "usersignature_edit"), "ann");
    co_await TypeInto(user, C(kAddFriend, "usersignature_edit"), "2", "ann2");
    co_await Click(kAddFriend, "confirmBtn");
    EXPECT_TRUE(co_await Until([this] { return Visible(kAddFriend, "completeBtn"); }));
    EXPECT_FALSE(Visible(kAddFriend, "normal"));
    EXPECT_EQ(fake.Messages().script.Calls().back().rfind("SendMessage 10001001 ann2", 0), 0u);
    EXPECT_EQ(fake.Contacts().script.Count("AddContact"), 1);
    co_await Click(kAddFriend, "completeBtn");
    CO_ASSERT(co_await Until([] { return !Shown(kAddFriend); }));

    // A search: a bad number is refused by a box; eight digits find one account.
    co_await TypeInto(user, C(kFind, "findFriend_edit"), "123", "123");
    co_await Click(kFind, "findBtn");
    co_await AnswerBox(user, "输入查找帐号不是合法帐号，请重新输入", QMessageBox::Ok);
    fake.Account().script.OnCall("SearchAccount", [this] {
        auto* found = new Notice(0, "");
        UserInfo account;
        account.keloNumber = "10005005";
        account.nickname = "eve";
        found->users.push_back(account);
        Post(NOTICE_SEARCH_ACCOUNT_SUCCESS, found);
    });
    co_await TypeInto(user, C(kFind, "findFriend_edit"), "45678", "12345678");
    co_await Click(kFind, "find_friend_bnt");
    EXPECT_TRUE(co_await Until([this] { return TextOf(kFind, "find_friend_list/description_text") == "10005005"; }));
    EXPECT_EQ(TextOf(kFind, "find_friend_list/nickname"), "eve");
    EXPECT_EQ(fake.Account().script.Calls().back(), "SearchAccount kelo 12345678");
    // Adding the account found: invitation, contact added, the tile marked.
    co_await Click(kFind, "find_friend_list/addfriends_btn");
    CO_ASSERT(co_await Until([] { return Shown(kAddFriend); }));
    EXPECT_EQ(TextOf(kAddFriend, "usernickname_text"), "eve");
    co_await Click(kAddFriend, "confirmBtn");
    EXPECT_TRUE(co_await Until([this] { return Visible(kAddFriend, "completeBtn"); }));
    co_await Click(kAddFriend, "closebtn");
    CO_ASSERT(co_await Until([] { return !Shown(kAddFriend); }));
    EXPECT_EQ(fake.Contacts().script.Count("AddContact"), 2);
    EXPECT_TRUE(co_await Until([this] { return TextOf(kFind, "find_friend_list/addfriends_btn") == "已添加"; }));
    // The clear button puts the hint back.
    // The clear button empties the search: the hint shows, or the edit is empty with the focus.
    co_await Click(kFind, "clean_bnt");
    auto* search = dynamic_cast<lumavo::ui::CEditUI*>(C(kFind, "findFriend_edit"));
    EXPECT_TRUE(co_await Until([search] {
        return search->GetText() == "请输入对方的视频号/手机号" || (search->GetText().empty() && search->Input()->hasFocus());
    })) << "\"" << search->GetText() << "\"";
    co_await CloseAndBackToMain(kFind, true);
    co_await OpenAndCloseBothWays([this] { return Click(kMain, "newmessage"); }, kFind);
}

TEST_P(WalkMainTest, FindFriendsRequestsSearchAndInvitation) { Walk(FindFriendsSteps()); }

WalkStep WalkMainTest::InvitationSteps() {
    // A call to a number that refused it (reason 403) offers the invitation for that number.
    g_pUserInfo->lastCallNum = "10006006";
    auto* ended = new Notice(0, "");
    ended->value = 403;
    Post(NOTICE_CALL_DISCONNECTED, ended);
    CO_ASSERT(co_await Until([] { return Shown(kAddFriend); }));
    co_await TypeInto(user, C(kAddFriend, "usersignature_edit"), "9", "ann9");
    co_await Click(kAddFriend, "confirmBtn");
    EXPECT_TRUE(co_await Until([this] { return fake.Messages().script.Count("SendMessage") == 1; }));
    EXPECT_TRUE(Visible(kAddFriend, "confirmBtn"));  // the window stays for another confirmation
    EXPECT_EQ(fake.Contacts().script.Count("AddContact"), 0);
    co_await CloseAndBackToMain(kAddFriend, false);
}

TEST_P(WalkMainTest, InvitationAfterARefusedCall) { Walk(InvitationSteps()); }

WalkStep WalkMainTest::CallSteps() {
    Post(NOTICE_CALL_INCOMING, new Notice(0, "10002002"));
    CO_ASSERT(co_await Until([] { return Shown(kCall); }));
    EXPECT_TRUE(Visible(kCall, "incoming_view"));
    co_await Click(kCall, "accept_btn");
    EXPECT_TRUE(co_await Until([this] { return fake.Sip().script.Count("AnswerCall") == 1; }));
    EXPECT_TRUE(Visible(kCall, "talking_view"));
    fake.Sip().callState = 3;
    Post(NOTICE_CALL_CONNECTED, new Notice(0, "10002002"));
    EXPECT_TRUE(co_await Until([this] { return TextOf(kCall, "talking_text") == "与 10002002 正在视频通话"; }));

    // The speaker's popup shows the volume and sets it with its slider.
    const QPoint speaker = user.OnScreenAt(C(kCall, "speaker_btn"));
    user.Input().MoveTo(speaker.x(), speaker.y());
    CO_ASSERT(co_await Until([] { return Shown(kVolume); }));
    auto* slider = dynamic_cast<lumavo::ui::CSliderUI*>(C(kVolume, "videoSlider"));
    CO_ASSERT(slider != nullptr);
    EXPECT_EQ(slider->GetValue(), 0x8000 * 255 / 0xFFFF);  // the current volume
    // A click on the groove right of the handle puts it there and sets the volume at once.
    co_await ClickOn(user, slider, "videoSlider groove", QPoint(slider->width() * 3 / 4, slider->height() / 2));
    CO_STOP_IF_FAILED();
    EXPECT_TRUE(co_await Until([&] { return fake.Devices().speaker != 0x8000; }))
        << "slider at " << slider->GetValue();
    EXPECT_NEAR(slider->GetValue(), 255 * 3 / 4, 12);
    EXPECT_EQ(fake.Devices().speaker, static_cast<unsigned>(slider->GetValue()) * 0xFFFF / 255);
    // The handle dragged to the left end (within the popup) mutes.
    const QPoint handle =
        user.OnScreenAt(slider, QPoint(slider->width() * slider->GetValue() / 255, slider->height() / 2));
    const QPoint end = user.OnScreenAt(slider, QPoint(1, slider->height() / 2));
    user.Input().MoveTo(handle.x(), handle.y());
    user.Input().Press();
    for (int x = handle.x(); x > end.x(); x -= 8) user.Input().MoveTo(x, handle.y());
    user.Input().MoveTo(end.x(), end.y());
    user.Input().Release();
    EXPECT_TRUE(co_await Until([this] { return fake.Devices().speaker == 0; }))
        << "slider at " << slider->GetValue() << ", speaker " << fake.Devices().speaker;
    EXPECT_EQ(C(kCall, "speaker_btn")->GetBkImage(), "ic_voice_close.png");
    // The speaker and microphone buttons toggle between muted and full.
    co_await Click(kCall, "speaker_btn");
    EXPECT_TRUE(co_await Until([this] { return fake.Devices().speaker == 0xFFFF; }));
    EXPECT_EQ(C(kCall, "speaker_btn")->GetBkImage(), "ic_voice_open.png");
    co_await Click(kCall, "voice_btn");
    EXPECT_TRUE(co_await Until([this] { return fake.Devices().microphone == 0; }));
    EXPECT_EQ(C(kCall, "voice_btn")->GetBkImage(), "ic_mike_close.png");

    // × during the call asks; Cancel keeps the call. Escape asks too; OK hangs up.
    co_await Click(kCall, "closebtn");
    co_await AnswerBox(user, "您当前正在通话中，您确定退出么", QMessageBox::Cancel);
    EXPECT_TRUE(Shown(kCall));
    EXPECT_EQ(fake.Sip().script.Count("HangupCall"), 0);
    co_await PressKey(user, kKeyEscape);
    co_await AnswerBox(user, "您当前正在通话中，您确定退出么", QMessageBox::Ok);
    EXPECT_TRUE(co_await Until([this] { return fake.Sip().script.Count("HangupCall") == 1; }));
    fake.Sip().callState = 4;
    Post(NOTICE_CALL_DISCONNECTED, new Notice(0, ""));
    CO_ASSERT(co_await Until([] { return !Shown(kCall) && Shown(kMain); }));
    co_await MainAnswers();

    // A second call ended by its end button.
    fake.Sip().callState = 3;
    Post(NOTICE_CALL_INCOMING, new Notice(0, "10002002"));
    CO_ASSERT(co_await Until([] { return Shown(kCall); }));
    co_await Click(kCall, "accept_btn");
    Post(NOTICE_CALL_CONNECTED, new Notice(0, "10002002"));
    CO_ASSERT(co_await Until([this] { return Visible(kCall, "endtalk_btn"); }));
    co_await Click(kCall, "endtalk_btn");
    EXPECT_TRUE(co_await Until([this] { return fake.Sip().script.Count("HangupCall") == 2 && !Shown(kCall); }));
    fake.Sip().callState = 4;
    Post(NOTICE_CALL_DISCONNECTED, new Notice(0, ""));
    CO_ASSERT(co_await Until([] { return Shown(kMain); }));
    co_await MainAnswers();

    // An incoming call rejected, and an outgoing one cancelled: each hangs up and hides the window.
    Post(NOTICE_CALL_INCOMING, new Notice(0, "10002002"));
    CO_ASSERT(co_await Until([] { return Shown(kCall); }));
    co_await Click(kCall, "reject_btn");
    EXPECT_TRUE(co_await Until([this] { return fake.Sip().script.Count("HangupCall") == 3 && !Shown(kCall); }));
    Post(NOTICE_CALL_DISCONNECTED, new Notice(0, ""));
    CO_ASSERT(co_await Until([] { return Shown(kMain); }));
    g_pUserInfo->lastCallNum = "10003003";
    Post(NOTICE_MAKE_CALL_RESULT, new Notice(0, "10003003"));
    CO_ASSERT(co_await Until([this] { return Shown(kCall) && Visible(kCall, "calling_view"); }));
    EXPECT_EQ(TextOf(kCall, "contacting_text"), "正在等待 10003003 接受邀请");
    // Off the spot of the last click: two quick clicks there would be the double-click that puts
    // the call window in full screen.
    co_await ClickOn(user, C(kCall, "canclecall_bnt"), "canclecall_bnt", QPoint(8, 8));
    EXPECT_TRUE(co_await Until([this] { return fake.Sip().script.Count("HangupCall") == 4 && !Shown(kCall); }))
        << fake.Sip().script.Count("HangupCall") << " hang-ups, call window shown " << Shown(kCall);
    Post(NOTICE_CALL_DISCONNECTED, new Notice(0, ""));
    CO_ASSERT(co_await Until([] { return Shown(kMain); }));
    co_await MainAnswers();
}

TEST_P(WalkMainTest, CallWindowAndVolumePopup) { Walk(CallSteps()); }

INSTANTIATE_TEST_SUITE_P(WindowManagers, WalkMainTest, ::testing::Values("none", "openbox"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace veltro::testing
