#include <gtest/gtest.h>

#include <algorithm>

#include "testing/upload/SilentListener.h"
#include "testing/upload/UploadServer.h"
#include "tools/common/Trace.h"
#include "tools/logs/UlmarCore.h"
#include "tools/logs/tests/UlmarTestSupport.h"

namespace lumavo::ulmar {
namespace {

using doubles::UploadReply;
using doubles::UploadServer;
using tools::testing::ReadFile;
using tools::testing::ReadZip;
using tools::testing::WriteFile;

// Records the pauses between attempts; stops the run after `allowed` of them.
class RecordingPause : public IUploadPause {
public:
    explicit RecordingPause(size_t allowed = 100) : m_allowed(allowed) {}
    bool Pause(std::chrono::milliseconds duration) override {
        pauses.push_back(duration);
        return pauses.size() < m_allowed + 1;
    }
    std::vector<std::chrono::milliseconds> pauses;

private:
    size_t m_allowed;
};

class UlmarUploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        tools::SetTraceSink([this](std::string_view line) { m_traces.emplace_back(line); });
    }
    void TearDown() override { tools::SetTraceSink({}); }

    bool TracesHold(const std::string& text) const {
        return std::any_of(m_traces.begin(), m_traces.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }

    testing::UlmarHome m_home;
    UploadServer m_server;
    std::vector<std::string> m_traces;
};

TEST_F(UlmarUploadTest, PostsTheArchiveAsAMultipartFormOverHttp10) {
    WriteFile(m_home / "sdklog/VYN.log", "overlay log\n");
    WriteFile(m_home / "sdklog/oSIP.txt", "sip log\n");
    m_home.SetUploadAddress(m_server.Url("/upload/upload"));

    CUlmarCore core;
    core.SetDescription("通话没有声音");
    ASSERT_TRUE(core.WriteUserDescribe());
    RecordingPause pause;
    ASSERT_EQ(core.UploadLogs(pause, {}), UploadLogsResult::Sent);
    EXPECT_TRUE(pause.pauses.empty());

    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].version, "HTTP/1.0");
    EXPECT_EQ(requests[0].path, "/upload/upload");
    ASSERT_EQ(requests[0].parts.size(), 3u);
    EXPECT_EQ(requests[0].parts[0].name, "file");
    EXPECT_EQ(requests[0].parts[0].filename, "SIP_SDK_log.zip");
    EXPECT_EQ(requests[0].parts[0].content, ReadFile(m_home / "sdklog/SIP_SDK_log.zip"));
    EXPECT_EQ(requests[0].parts[1].name, "path");
    EXPECT_EQ(requests[0].parts[1].content, "");
    EXPECT_EQ(requests[0].parts[2].name, "submit");
    EXPECT_EQ(requests[0].parts[2].content, "ulmar");

    const auto entries = ReadZip(m_home / "sdklog/SIP_SDK_log.zip");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "user_describe_log.txt");
    EXPECT_EQ(entries[0].data, "通话没有声音");
    EXPECT_EQ(entries[1].name, "oSIP.txt");
    EXPECT_EQ(entries[2].name, "VYN.log");
    EXPECT_EQ(std::filesystem::status(m_home / "sdklog/SIP_SDK_log.zip").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_TRUE(TracesHold("receive data(2 bytes):\r\nok"));
}

TEST_F(UlmarUploadTest, EmptyDescriptionAndNoLogsStillSendAnArchive) {
    m_home.SetUploadAddress(m_server.Url("/u"));
    CUlmarCore core;
    ASSERT_TRUE(core.WriteUserDescribe());
    RecordingPause pause;
    ASSERT_EQ(core.UploadLogs(pause, {}), UploadLogsResult::Sent);
    const auto entries = ReadZip(m_home / "sdklog/SIP_SDK_log.zip");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "user_describe_log.txt");
    EXPECT_EQ(entries[0].info.uncompressed_size, 0u);
}

TEST_F(UlmarUploadTest, TakesTheUploadAddressOfFourCharactersOrMore) {
    CUlmarCore core;
    EXPECT_EQ(core.ReadUploadUrl(), "http://logs.lumavo.com/upload/upload");  // no LogCfg.sys
    const std::pair<std::string, std::string> cases[] = {
        {"", DefaultUploadUrl()},
        {"abc", DefaultUploadUrl()},
        {"abcd", "abcd"},
        {"http://h/x", "http://h/x"},
        {std::string(1200, 'u'), std::string(999, 'u')},
    };
    for (const auto& [value, url] : cases) {
        m_home.SetUploadAddress(value);
        EXPECT_EQ(core.ReadUploadUrl(), url) << value;
    }
    WriteFile(m_home / "LogCfg.sys", "[OTHER]\nUlmarAddr=http://h/x\n");
    EXPECT_EQ(core.ReadUploadUrl(), DefaultUploadUrl());
}

TEST_F(UlmarUploadTest, RetriesEveryFiveSecondsUntilA2xxStatus) {
    m_server.Script({{500}, {404}, {201}});
    m_home.SetUploadAddress(m_server.Url("/upload/upload"));
    CUlmarCore core;
    RecordingPause pause;
    ASSERT_EQ(core.UploadLogs(pause, {}), UploadLogsResult::Sent);
    EXPECT_EQ(m_server.Requests().size(), 3u);
    EXPECT_EQ(pause.pauses,
              std::vector<std::chrono::milliseconds>(2, std::chrono::milliseconds(5000)));
    EXPECT_TRUE(TracesHold("HTTP status 500"));
    EXPECT_TRUE(TracesHold("upload attempt 1 failed"));
    EXPECT_TRUE(TracesHold("upload attempt 2 failed"));
}

TEST_F(UlmarUploadTest, FollowsRedirectsOverHttpOnly) {
    m_server.Script({{307, m_server.Url("/moved")}, {200}});
    m_home.SetUploadAddress(m_server.Url("/upload/upload"));
    CUlmarCore core;
    RecordingPause pause;
    ASSERT_EQ(core.UploadLogs(pause, {}), UploadLogsResult::Sent);
    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].path, "/moved");
    EXPECT_EQ(requests[1].parts.size(), 3u);

    // A redirect to another protocol, or a URL of one, fails the attempt.
    m_server.Script({{302, "file:///etc/hostname"}});
    RecordingPause once(0);
    EXPECT_EQ(core.UploadLogs(once, {}), UploadLogsResult::Stopped);
    EXPECT_EQ(m_server.Requests().size(), 3u);
    m_home.SetUploadAddress("file:///etc/hostname");
    EXPECT_EQ(core.UploadLogs(once, {}), UploadLogsResult::Stopped);
    EXPECT_TRUE(TracesHold("upload failed: Unsupported protocol"));
}

TEST_F(UlmarUploadTest, ASilentServerFailsTheAttemptAfterTheStallTime) {
    doubles::SilentListener silent;
    m_home.SetUploadAddress("http://127.0.0.1:" + std::to_string(silent.Port()) + "/upload/upload");
    CUlmarCore core;
    RecordingPause once(0);
    HttpUploadOptions options;
    options.stallSeconds = 1;
    EXPECT_EQ(core.UploadLogs(once, options), UploadLogsResult::Stopped);
    EXPECT_EQ(once.pauses.size(), 1u);
    EXPECT_TRUE(TracesHold("upload failed: Timeout was reached"));
}

TEST_F(UlmarUploadTest, TracesShowNoCredentials) {
    m_server.Script({{401}, {200}});
    m_home.SetUploadAddress("http://agent:s3cret@127.0.0.1:" + std::to_string(m_server.Port()) +
                            "/up");
    CUlmarCore core;
    RecordingPause pause;
    ASSERT_EQ(core.UploadLogs(pause, {}), UploadLogsResult::Sent);
    EXPECT_TRUE(TracesHold("Authorization: ***"));
    EXPECT_FALSE(TracesHold("s3cret"));
    EXPECT_FALSE(TracesHold("YWdlbnQ6czNjcmV0"));  // base64 of "agent:s3cret"
}

TEST_F(UlmarUploadTest, KeepsAtMost64KiBOfTheReply) {
    UploadReply big(200);
    big.body = std::string(100 * 1024, 'r');
    m_server.Script({big});
    WriteFile(m_home / "sdklog/SIP_SDK_log.zip", "zip");
    std::string reply;
    ASSERT_EQ(UploadFile(m_server.Url("/u"), m_home / "sdklog/SIP_SDK_log.zip", "", {}, reply, {}),
              0);
    EXPECT_EQ(reply, std::string(kMaxReplyBytes, 'r'));
}

TEST_F(UlmarUploadTest, NoLogFolderMeansNothingIsPacked) {
    std::filesystem::remove_all(m_home.Path() / "sdklog");
    m_home.SetUploadAddress(m_server.Url("/u"));
    CUlmarCore core;
    EXPECT_FALSE(core.HasLogDir());
    EXPECT_FALSE(core.WriteUserDescribe());
    RecordingPause pause;
    EXPECT_EQ(core.UploadLogs(pause, {}), UploadLogsResult::PackFailed);
    EXPECT_TRUE(m_server.Requests().empty());
    EXPECT_FALSE(std::filesystem::exists(m_home.Path() / "sdklog"));
}

}  // namespace
}  // namespace lumavo::ulmar
