#include <gtest/gtest.h>

#include "testing/process/ChildProcess.h"
#include "testing/upload/UploadServer.h"
#include "tools/logs/tests/UlmarTestSupport.h"

namespace lumavo::ulmar {
namespace {

using doubles::ChildProcess;
using tools::testing::ReadFile;
using tools::testing::WriteFile;

class UlmarProgramTest : public ::testing::Test {
protected:
    // Runs Ulmar to its end; its output (standard error included) lands in m_lines.
    int Run(std::vector<std::string> args) {
        args.insert(args.begin(), ULMAR_PROGRAM);
        ChildProcess ulmar(args, true);
        ulmar.WaitForLine([](const std::string&) { return false; }, std::chrono::seconds(30));
        m_lines = ulmar.Lines();
        return ulmar.Wait();
    }

    testing::UlmarHome m_home;
    doubles::UploadServer m_server;
    std::vector<std::string> m_lines;
};

TEST_F(UlmarProgramTest, SendsWithItsDescriptionAndExitsZero) {
    m_home.SetUploadAddress(m_server.Url("/upload/upload"));
    WriteFile(m_home / "sdklog/ZrSipSDK.log", "[Morvik] start\n");
    EXPECT_EQ(Run({"--send", "--description=no sound\nat all"}), 0);
    EXPECT_EQ(ReadFile(m_home / "sdklog/user_describe_log.txt"), "no sound\r\nat all");
    ASSERT_EQ(m_server.Requests().size(), 1u);
    EXPECT_EQ(m_server.Requests()[0].parts[0].content, ReadFile(m_home / "sdklog/SIP_SDK_log.zip"));
}

TEST_F(UlmarProgramTest, CancelOrNoChoiceWritesAndSendsNothing) {
    m_home.SetUploadAddress(m_server.Url("/upload/upload"));
    EXPECT_EQ(Run({"--cancel", "--description=x"}), 0);
    EXPECT_NE(Run({"--description=x"}), 0);
    EXPECT_EQ(m_lines, std::vector<std::string>{"Ulmar: nothing sent: give --send or --cancel"});
    EXPECT_TRUE(std::filesystem::is_empty(m_home.Path() / "sdklog"));
    EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(UlmarProgramTest, RefusesClearlyWithoutALogFolder) {
    m_home.SetUploadAddress(m_server.Url("/upload/upload"));
    std::filesystem::remove_all(m_home.Path() / "sdklog");
    EXPECT_EQ(Run({"--send"}), 1);
    ASSERT_EQ(m_lines.size(), 1u);
    EXPECT_EQ(m_lines[0],
              "Ulmar: there is no log folder " + (m_home / "sdklog/") + ": nothing sent");
    EXPECT_FALSE(std::filesystem::exists(m_home.Path() / "sdklog"));
    EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(UlmarProgramTest, ATerminationSignalEndsTheRetryLoopAtOnce) {
    m_server.Script(std::vector<doubles::UploadReply>(50, doubles::UploadReply{500}));
    m_home.SetUploadAddress(m_server.Url("/upload/upload"));
    ChildProcess ulmar({ULMAR_PROGRAM, "--send"}, true);
    ASSERT_FALSE(ulmar.WaitForPrefix("upload attempt 1 failed").empty());
    // Within the 5 s pause: a clean exit 1 comes before Terminate's 2 s escalation to SIGKILL.
    EXPECT_EQ(ulmar.Terminate(std::chrono::seconds(2)), 1);
    ulmar.WaitForLine([](const std::string&) { return false; }, std::chrono::seconds(1));
    EXPECT_EQ(ulmar.Lines().back(), "Ulmar: stopped before an upload succeeded");
    EXPECT_EQ(m_server.Requests().size(), 1u);
}

}  // namespace
}  // namespace lumavo::ulmar
