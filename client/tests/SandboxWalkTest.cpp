// End to end, the account paths of the sandbox of scripts/run walked as its users walk them: the
// real clients on their own screens, every click and key through the X server (XTest), every step
// checked on what the windows then show. One sandbox serves the whole suite; each test leaves both
// clients logged in at their main windows, and the passwords it changed in the fixture.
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
constexpr int kLogoutItem = 5;  // of the ≡ menu

// One client of the sandbox with its account.
struct Walker {
    std::unique_ptr<ClientHand> hand;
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
        s_a = Start(sandbox, "a", "A", kNumberA, "pass-a");
        s_b = Start(sandbox, "b", "B", kNumberB, "pass-b");
    }
    static void TearDownTestSuite() {
        s_a = {};
        s_b = {};
        s_run.reset();
    }
    void SetUp() override {
        ASSERT_TRUE(s_a.hand && s_b.hand) << "the sandbox did not start";
        ASSERT_TRUE(s_a.hand->Client().UntilWindow(kMain, true));
        ASSERT_TRUE(s_b.hand->Client().UntilWindow(kMain, true));
    }

    // The client `name` of the sandbox, once its main window shows (it logs in by itself).
    static Walker Start(const std::string& sandbox, const std::string& name, const std::string& screen,
                       const std::string& number, const std::string& password) {
        std::string display;
        std::ifstream(sandbox + "/xephyr-" + screen + ".display") >> display;
        auto hand = std::make_unique<ClientHand>(sandbox + "/" + name + "/run", ":" + display);
        if (!hand->Connected() || !hand->Follow() || !hand->Client().UntilWindow(kMain, true)) {
            ADD_FAILURE() << "client " << name << " did not start on :" << display;
            return {};
        }
        return {std::move(hand), number, password};
    }

    // Types the account and `password` into the login window and logs in.
    static void LogIn(Walker& who, const std::string& password) {
        ClientHand& hand = *who.hand;
        ASSERT_TRUE(hand.Client().UntilWindow(kLogin, true));
        ASSERT_TRUE(hand.TypeInto(kLogin, "username_edit", who.number));
        ASSERT_TRUE(hand.TypeInto(kLogin, "userpwd_edit", password, "userpwd_edit_btn"));
        ASSERT_TRUE(hand.Click(kLogin, "loginBtn"));
    }
    // Logs in with the account's password until the main window shows.
    static void LogInToMain(Walker& who) {
        ASSERT_NO_FATAL_FAILURE(LogIn(who, who.password));
        ASSERT_TRUE(who.hand->Client().UntilWindow(kMain, true)) << who.number << " " << who.hand->NextBox();
    }
    // ≡ → 注销, then logs in again in the program started anew.
    static void LogOutAndIn(Walker& who) {
        ASSERT_TRUE(who.hand->ChooseMenuItem(kLogoutItem));
        ASSERT_TRUE(who.hand->Follow());
        ASSERT_NO_FATAL_FAILURE(LogInToMain(who));
    }
    // The nickname the main window's friend list shows for `number`; empty when it lists no such friend.
    static std::string FriendNickname(const Walker& who, const std::string& number) {
        const veltro::test::DrivenClient& client = who.hand->Client();
        for (int row = 0;; ++row) {
            const std::string shown = client.Shows(kMain, "friend_list/description_text#" + std::to_string(row));
            if (shown.empty()) return {};
            if (shown == "1\t" + number) return client.Shows(kMain, "friend_list/nickname#" + std::to_string(row)).substr(2);
        }
    }

    static inline std::unique_ptr<ChildProcess> s_run;
    static inline Walker s_a;
    static inline Walker s_b;
};

TEST_F(SandboxWalkTest, ChangedPasswordLogsInAndTheOldOneIsRefused) {
    ClientHand& a = *s_a.hand;
    ASSERT_TRUE(a.Click(kMain, "logo"));
    ASSERT_TRUE(a.Click(kSetting, "pwdBtn"));
    const std::string changed = "Walk-" + s_a.password;
    ASSERT_TRUE(a.TypeInto(kSetting, "userpwd_edit", s_a.password));
    ASSERT_TRUE(a.TypeInto(kSetting, "usernewpwd_edit", changed));
    ASSERT_TRUE(a.TypeInto(kSetting, "userconfirmpwd_edit", changed));
    ASSERT_TRUE(a.Click(kSetting, "saveBtn"));
    // The program starts anew at its login window.
    ASSERT_TRUE(a.Follow());
    ASSERT_NO_FATAL_FAILURE(LogIn(s_a, s_a.password));
    EXPECT_EQ(a.NextBox(), "登录失败,请重试,描述:帐号或密码错误,原因值:-100");
    EXPECT_TRUE(a.Client().UntilShows(kLogin, "userpwd_edit", ""));
    ASSERT_TRUE(a.TypeInto(kLogin, "userpwd_edit", changed, "userpwd_edit_btn"));
    ASSERT_TRUE(a.Click(kLogin, "loginBtn"));
    s_a.password = changed;
    EXPECT_TRUE(a.Client().UntilWindow(kMain, true));
}

TEST_F(SandboxWalkTest, SavedNicknameReachesTheFriendAndTheSignatureComesBack) {
    ClientHand& a = *s_a.hand;
    ASSERT_EQ(FriendNickname(s_b, kNumberA), kNumberA);  // no nickname yet: the number
    ASSERT_TRUE(a.Click(kMain, "logo"));
    ASSERT_TRUE(a.TypeInto(kSetting, "usernickname_edit", "Alma"));
    ASSERT_TRUE(a.TypeInto(kSetting, "usersignature_edit", "out walking"));
    ASSERT_TRUE(a.Click(kSetting, "saveBtn"));
    EXPECT_EQ(a.NextBox(), "保存成功");
    ASSERT_TRUE(a.Click(kSetting, "closebtn"));
    ASSERT_TRUE(a.UntilClosed(kSetting));

    ASSERT_NO_FATAL_FAILURE(LogOutAndIn(s_b));
    EXPECT_TRUE(s_b.hand->Client().Until([&] { return FriendNickname(s_b, kNumberA) == "Alma"; }))
        << FriendNickname(s_b, kNumberA);

    ASSERT_NO_FATAL_FAILURE(LogOutAndIn(s_a));
    ASSERT_TRUE(a.Click(kMain, "logo"));
    EXPECT_TRUE(a.Client().UntilShows(kSetting, "usersignature_edit", "out walking"));
    EXPECT_TRUE(a.Client().UntilShows(kSetting, "usernickname_edit", "Alma"));
    ASSERT_TRUE(a.Click(kSetting, "closebtn"));
}

}  // namespace
