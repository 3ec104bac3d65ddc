/*
 * Runs receiver and sender against each other in one process over real sockets. The fixture gives
 * each of its tests a fresh XDG_RUNTIME_DIR, so a socket of one test is not found by another or by
 * a running program. Receivers are locals of the test bodies and so are gone before TearDown
 * removes the folder. The last test needs no socket and checks the packet bytes alone.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/ipc/ClassReceiver.h"
#include "platform/ipc/ClassSocket.h"
#include "platform/ipc/PostClassMessage.h"

namespace lumavo::ipc {
namespace {

using namespace std::chrono_literals;

class ClassMessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("LUMAVO_TEST_TMP");
        std::filesystem::create_directories(base != nullptr ? base : "/tmp");
        std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/ipcXXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_runtime = pattern;
        ::setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(m_runtime); }

    std::string m_runtime;
};

TEST_F(ClassMessageTest, PostedMessageArrivesWithItsParameters) {
    ClassReceiver receiver("UIMainFrame");
    ASSERT_TRUE(receiver.Listening());
    struct stat folder {};
    ASSERT_EQ(::stat((m_runtime + "/lumavo").c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    EXPECT_TRUE(PostClassMessage("UIMainFrame", {3027, 0, 0}));
    // wParam has 40 bits set and lParam is negative, so a cut to 32 bits or a lost sign would
    // show.
    EXPECT_TRUE(PostClassMessage("UIMainFrame", {3129, 0xFFFFFFFFFFull, -7}));
    // A post returns once the message is queued.
    EXPECT_EQ(receiver.Pending(), 2u);
    const auto first = receiver.WaitForMessage(0ms);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->message, 3027u);
    const auto second = receiver.WaitForMessage(0ms);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->message, 3129u);
    EXPECT_EQ(second->wParam, 0xFFFFFFFFFFull);
    EXPECT_EQ(second->lParam, -7);
    EXPECT_FALSE(receiver.WaitForMessage(0ms));
}

TEST_F(ClassMessageTest, PostFailsWithoutReceiver) {
    EXPECT_FALSE(PostClassMessage("UIMainFrame", {3027, 0, 0}));
    {
        ClassReceiver other("ESTRAN");
        ASSERT_TRUE(other.Listening());
        EXPECT_FALSE(PostClassMessage("UIMainFrame", {3027, 0, 0}));
    }
    // The destructor has removed the socket file, so connect finds nothing.
    EXPECT_FALSE(PostClassMessage("ESTRAN", {3027, 0, 0}));
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_FALSE(PostClassMessage("UIMainFrame", {3027, 0, 0}));
}

TEST_F(ClassMessageTest, OneReceiverPerClassAndStaleSocketReplaced) {
    {
        ClassReceiver first("UIMainFrame");
        ASSERT_TRUE(first.Listening());
        ClassReceiver second("UIMainFrame");
        EXPECT_FALSE(second.Listening());
        // The failed second receiver must leave the first one's socket file in place; otherwise
        // this post would find nothing.
        EXPECT_TRUE(PostClassMessage("UIMainFrame", {1, 0, 0}));
    }
    // A socket file nobody serves, as a crashed receiver leaves it.
    const std::string path = m_runtime + "/lumavo/UIMainFrame.sock";
    // Closing a bound socket does not remove its file. A connect to it is then refused, which lets
    // the new receiver unlink it and bind again.
    const int stale = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(stale);
    ClassReceiver again("UIMainFrame");
    ASSERT_TRUE(again.Listening());
    EXPECT_TRUE(PostClassMessage("UIMainFrame", {2, 0, 0}));
}

TEST_F(ClassMessageTest, SharedFolderAndBadClassNamesRefused) {
    std::filesystem::create_directory(m_runtime + "/lumavo");
    ::chmod((m_runtime + "/lumavo").c_str(), 0755);
    EXPECT_FALSE(RuntimeFolder());
    EXPECT_FALSE(ClassReceiver("UIMainFrame").Listening());
    ::chmod((m_runtime + "/lumavo").c_str(), 0700);
    EXPECT_TRUE(RuntimeFolder());
    // In turn: empty, a slash twice, a control character, and a path too long for sun_path.
    for (const std::string& name : std::vector<std::string>{"", "../x", "a/b", "a\nb", std::string(200, 'c')})
        EXPECT_FALSE(ClassSocketPath(m_runtime, name)) << name;
}

TEST(WindowMessagePacket, DecodesOnlyWholePacketsWithTheMagic) {
    const auto packet = EncodeMessage({3027, 5, -1});
    EXPECT_EQ(packet[0], 0x47);
    EXPECT_EQ(packet[4], 0xD3);  // 3027 = 0x0BD3
    EXPECT_EQ(packet[5], 0x0B);
    const auto back = DecodeMessage(packet.data(), packet.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->wParam, 5u);
    EXPECT_EQ(back->lParam, -1);
    EXPECT_FALSE(DecodeMessage(packet.data(), packet.size() - 1));
    auto bad = packet;
    // Flips one bit in the top magic byte, 0x4C to 0x4D; the size still fits, so the magic alone
    // decides.
    bad[3] ^= 1;
    EXPECT_FALSE(DecodeMessage(bad.data(), bad.size()));
}

}  // namespace
}  // namespace lumavo::ipc
