// End to end, the account paths of the sandbox of scripts/run walked as its users walk them: the
// real clients on their own screens, every click and key through the X server (XTest), every step
// checked on what the windows then show. One sandbox serves the whole suite; each test leaves both
// clients logged in to their own accounts at their main windows, and the passwords it changed in
// the fixture.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "client/tests/ClientHand.h"
#include "client/tests/SandboxClients.h"
#include "testing/process/ChildProcess.h"

namespace {

using lumavo::doubles::ChildProcess;
using veltro::test::ClientHand;
using veltro::test::kNumberA;
using veltro::test::kNumberB;
using namespace std::chrono_literals;

constexpr const char* kMain = "UIMainFrame";
constexpr const char* kLogin = "UILoginFrame";
constexpr const char* kSetting = "UISettingFrame";
constexpr const char* kRegist = "UIRegistFrame";
constexpr const char* kForget = "UIFindPwdBackFrame";
constexpr const char* kSearch = "UIFindFriendsFrame";
constexpr const char* kInvite = "UIAddFriend";
constexpr int kLogoutItem = 5;  // of the ≡ menu

struct Account {
    std::string number;
    std::string password;
};

class SandboxWalkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/lumavo-walk-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        const std::string sandbox = std::string(pattern) + "/sandbox";
        ::setenv("LUMAVO_UI_DRIVER", "1", 1);
        ::unsetenv("DISPLAY");
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        s_run = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/bin/bash", LUMAVO_SOURCE_DIR "/scripts/run", "--build-dir", LUMAVO_BUILD_DIR,
                                     "--sandbox", sandbox, "--no-call"},
            true);
        ::unsetenv("LUMAVO_UI_DRIVER");
        ::unsetenv("QT_QPA_PLATFORM");
        ASSERT_NE(s_run->WaitForPrefix("== running", 60s), "");
        s_handA = Start(sandbox, "a", "A");
        s_handB = Start(sandbox, "b", "B");
    }
    static void TearDownTestSuite() {
        s_handA.reset();
        s_handB.reset();
        s_run.reset();
    }
    void SetUp() override {
        ASSERT_TRUE(s_handA && s_handB) << "the sandbox did not start";
        ASSERT_TRUE(s_handA->Client().UntilWindow(kMain, true));
        ASSERT_TRUE(s_handB->Client().UntilWindow(kMain, true));
    }

    // The client `name` of the sandbox, once its main window shows (it logs in by itself).
    static std::unique_ptr<ClientHand> Start(const std::string& sandbox, const std::string& name,
                                             const std::string& screen) {
        std::string display;
        std::ifstream(sandbox + "/xephyr-" + screen + ".display") >> display;
        auto hand = std::make_unique<ClientHand>(sandbox + "/" + name + "/run", ":" + display);
        if (!hand->Connected() || !hand->Follow() || !hand->Client().UntilWindow(kMain, true)) {
            ADD_FAILURE() << "client " << name << " did not start on :" << display;
            return nullptr;
        }
        return hand;
    }

    // The code the service double "sent by SMS" to `to` (a number or phone), read on the console.
    static std::string SmsCode(const std::string& to) {
        const std::string prefix = "SMS code for " + to + ": ";
        const std::string line = s_run->WaitForPrefix(prefix);
        return line.empty() ? std::string() : line.substr(prefix.size());
    }

    // Types the account and its password into the login window and logs in.
    static void LogIn(ClientHand& hand, const Account& account) {
        ASSERT_TRUE(hand.Client().UntilWindow(kLogin, true));
        ASSERT_TRUE(hand.TypeInto(kLogin, "username_edit", account.number));
        ASSERT_TRUE(hand.TypeInto(kLogin, "userpwd_edit", account.password, "userpwd_edit_btn"));
        ASSERT_TRUE(hand.Click(kLogin, "loginBtn"));
    }
    // Logs in until the main window shows the account's number.
    static void LogInToMain(ClientHand& hand, const Account& account) {
        ASSERT_NO_FATAL_FAILURE(LogIn(hand, account));
        ASSERT_TRUE(hand.Client().UntilWindow(kMain, true)) << account.number << " " << hand.NextBox();
        EXPECT_TRUE(hand.Client().Until([&] {
            const std::string shown = hand.Client().Shows(kMain, "username");
            return shown == "1\t" + account.number || shown.find("(" + account.number + ")") != std::string::npos;
        })) << hand.Client().Shows(kMain, "username");
    }
    // ≡ → 注销: the program starts anew at its login window.
    static void LogOut(ClientHand& hand) {
        ASSERT_TRUE(hand.ChooseMenuItem(kLogoutItem));
        ASSERT_TRUE(hand.Follow());
        ASSERT_TRUE(hand.Client().UntilWindow(kLogin, true));
    }
    static void LogOutAndIn(ClientHand& hand, const Account& account) {
        ASSERT_NO_FATAL_FAILURE(LogOut(hand));
        ASSERT_NO_FATAL_FAILURE(LogInToMain(hand, account));
    }

    // Registers an account for `phone` in the registration window reached from the login window,
    // with the activation code from the console; the login window shows again after.
    static void Register(ClientHand& hand, const std::string& phone, Account& made) {
        ASSERT_TRUE(hand.Click(kLogin, "createuser"));
        ASSERT_TRUE(hand.Client().UntilWindow(kRegist, true));
        std::string offered;
        ASSERT_TRUE(hand.Client().Until([&] {
            offered = hand.Client().Shows(kRegist, "sysnumber_text");
            return offered.size() == 10 && offered.find_first_not_of("0123456789", 2) == std::string::npos;
        })) << offered;
        made = {offered.substr(2), "walker" + phone.substr(7)};
        ASSERT_TRUE(hand.TypeInto(kRegist, "phonenumber_edit", phone));
        ASSERT_TRUE(hand.TypeInto(kRegist, "pwd_edit", made.password, "pwd_edit_btn"));
        ASSERT_TRUE(hand.Click(kRegist, "registBtn"));
        ASSERT_TRUE(hand.Client().UntilShows(kRegist, "registBtn", "激活")) << hand.Client().Shows(kRegist, "point_text");
        const std::string code = SmsCode(made.number);
        ASSERT_EQ(code.size(), 6u) << code;
        ASSERT_TRUE(hand.TypeInto(kRegist, "authid_edit", code));
        ASSERT_TRUE(hand.Click(kRegist, "registBtn"));
        ASSERT_TRUE(hand.Client().UntilWindow(kLogin, true)) << hand.Client().Shows(kRegist, "point_text");
    }

    // The nickname the main window's friend list shows for `number`; empty when it lists no such friend.
    static std::string FriendNickname(const ClientHand& hand, const std::string& number) {
        const veltro::test::DrivenClient& client = hand.Client();
        for (int row = 0;; ++row) {
            const std::string shown = client.Shows(kMain, "friend_list/description_text#" + std::to_string(row));
            if (shown.empty()) return {};
            if (shown == "1\t" + number) return client.Shows(kMain, "friend_list/nickname#" + std::to_string(row)).substr(2);
        }
    }

    static inline std::unique_ptr<ChildProcess> s_run;
    static inline std::unique_ptr<ClientHand> s_handA;
    static inline std::unique_ptr<ClientHand> s_handB;
    static inline Account s_a{kNumberA, "pass-a"};
    static inline Account s_b{kNumberB, "pass-b"};
};

TEST_F(SandboxWalkTest, ChangedPasswordLogsInAndTheOldOneIsRefused) {
    ClientHand& a = *s_handA;
    ASSERT_TRUE(a.Click(kMain, "logo"));
    ASSERT_TRUE(a.Click(kSetting, "pwdBtn"));
    const Account changed{kNumberA, "Walk-" + s_a.password};
    ASSERT_TRUE(a.TypeInto(kSetting, "userpwd_edit", s_a.password));
    ASSERT_TRUE(a.TypeInto(kSetting, "usernewpwd_edit", changed.password));
    ASSERT_TRUE(a.TypeInto(kSetting, "userconfirmpwd_edit", changed.password));
    ASSERT_TRUE(a.Click(kSetting, "saveBtn"));
    // The program starts anew at its login window.
    ASSERT_TRUE(a.Follow());
    ASSERT_NO_FATAL_FAILURE(LogIn(a, s_a));
    EXPECT_EQ(a.NextBox(), "登录失败,请重试,描述:帐号或密码错误,原因值:-100");
    ASSERT_NO_FATAL_FAILURE(LogInToMain(a, changed));
    s_a = changed;
}

TEST_F(SandboxWalkTest, SavedNicknameReachesTheFriendAndTheSignatureComesBack) {
    ClientHand& a = *s_handA;
    ASSERT_EQ(FriendNickname(*s_handB, kNumberA), kNumberA);  // no nickname yet: the number
    ASSERT_TRUE(a.Click(kMain, "logo"));
    ASSERT_TRUE(a.TypeInto(kSetting, "usernickname_edit", "Alma"));
    ASSERT_TRUE(a.TypeInto(kSetting, "usersignature_edit", "out walking"));
    ASSERT_TRUE(a.Click(kSetting, "saveBtn"));
    EXPECT_EQ(a.NextBox(), "保存成功");
    ASSERT_TRUE(a.Click(kSetting, "closebtn"));
    ASSERT_TRUE(a.UntilClosed(kSetting));

    ASSERT_NO_FATAL_FAILURE(LogOutAndIn(*s_handB, s_b));
    EXPECT_TRUE(s_handB->Client().Until([&] { return FriendNickname(*s_handB, kNumberA) == "Alma"; }))
        << FriendNickname(*s_handB, kNumberA);

    ASSERT_NO_FATAL_FAILURE(LogOutAndIn(a, s_a));
    ASSERT_TRUE(a.Click(kMain, "logo"));
    EXPECT_TRUE(a.Client().UntilShows(kSetting, "usersignature_edit", "out walking"));
    EXPECT_TRUE(a.Client().UntilShows(kSetting, "usernickname_edit", "Alma"));
    ASSERT_TRUE(a.Click(kSetting, "closebtn"));
    ASSERT_TRUE(a.UntilClosed(kSetting));
}

TEST_F(SandboxWalkTest, RegisteredAccountLogsIn) {
    ClientHand& a = *s_handA;
    ASSERT_NO_FATAL_FAILURE(LogOut(a));
    Account made;
    ASSERT_NO_FATAL_FAILURE(Register(a, "13900000051", made));
    ASSERT_NO_FATAL_FAILURE(LogInToMain(a, made));
    ASSERT_NO_FATAL_FAILURE(LogOutAndIn(a, s_a));
}

TEST_F(SandboxWalkTest, ResetPasswordLogsIn) {
    ClientHand& a = *s_handA;
    ASSERT_NO_FATAL_FAILURE(LogOut(a));
    ASSERT_TRUE(a.Click(kLogin, "forgetpwd"));
    const std::string phone = "13800138001";  // A's
    ASSERT_TRUE(a.TypeInto(kForget, "phonenumber_edit", phone));
    ASSERT_TRUE(a.Click(kForget, "get_sysnumber_bnt"));
    EXPECT_EQ(a.NextBox(), "短信验证码已经下发到您的手机号（" + phone + "），请注意查收。");
    const std::string code = SmsCode(phone);
    ASSERT_EQ(code.size(), 6u) << code;
    const Account reset{kNumberA, "Reset-" + code};
    ASSERT_TRUE(a.TypeInto(kForget, "authid_edit", code));
    ASSERT_TRUE(a.TypeInto(kForget, "pwd_edit", reset.password, "pwd_edit_btn"));
    ASSERT_TRUE(a.Click(kForget, "registBtn"));
    ASSERT_TRUE(a.Client().UntilWindow(kLogin, true)) << a.Client().Shows(kForget, "change_text");
    ASSERT_NO_FATAL_FAILURE(LogInToMain(a, reset));
    s_a = reset;
}

TEST_F(SandboxWalkTest, NewAccountAsksBToBeFriendsAndBAccepts) {
    ClientHand& a = *s_handA;
    ClientHand& b = *s_handB;
    ASSERT_NO_FATAL_FAILURE(LogOut(a));
    Account made;
    ASSERT_NO_FATAL_FAILURE(Register(a, "13900000052", made));
    ASSERT_NO_FATAL_FAILURE(LogInToMain(a, made));

    // The new account finds B and asks.
    ASSERT_TRUE(a.Click(kMain, "newmessage"));
    ASSERT_TRUE(a.TypeInto(kSearch, "findFriend_edit", kNumberB));
    ASSERT_TRUE(a.Click(kSearch, "findBtn"));
    ASSERT_TRUE(a.Client().UntilShows(kSearch, "find_friend_list/description_text", kNumberB));
    ASSERT_TRUE(a.Click(kSearch, "find_friend_list/addfriends_btn"));
    ASSERT_TRUE(a.Click(kInvite, "confirmBtn"));
    ASSERT_TRUE(a.Click(kInvite, "completeBtn"));
    ASSERT_TRUE(a.UntilClosed(kInvite));
    ASSERT_TRUE(a.Click(kSearch, "closebtn"));

    // B sees the request among its new friend messages and accepts it.
    EXPECT_EQ(FriendNickname(b, made.number), "");
    ASSERT_TRUE(b.Click(kMain, "newmessage"));
    ASSERT_TRUE(b.Client().UntilShows(kSearch, "find_friend_list/description_text", made.number));
    EXPECT_TRUE(b.Client().UntilShows(kSearch, "find_friend_list/prompt_text", "请求添加您为好友"));
    ASSERT_TRUE(b.Client().UntilShows(kSearch, "find_friend_list/addfriends_btn", "添加"));
    ASSERT_TRUE(b.Click(kSearch, "find_friend_list/addfriends_btn"));
    ASSERT_TRUE(b.Click(kInvite, "confirmBtn"));
    ASSERT_TRUE(b.Click(kInvite, "completeBtn"));
    ASSERT_TRUE(b.UntilClosed(kInvite));
    ASSERT_TRUE(b.Click(kSearch, "closebtn"));

    EXPECT_TRUE(b.Client().Until([&] { return FriendNickname(b, made.number) == made.number; }));
    EXPECT_TRUE(a.Client().Until([&] { return !FriendNickname(a, kNumberB).empty(); }));
    ASSERT_NO_FATAL_FAILURE(LogOutAndIn(a, s_a));
}

}  // namespace
