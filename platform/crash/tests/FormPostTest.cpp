// The prepared form upload against the crash-server double on 127.0.0.1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/crash/FormPost.h"
#include "testing/crashserver/CrashServerDouble.h"

using lumavo::crash::FormPost;
using lumavo::doubles::CrashServerDouble;
namespace fs = std::filesystem;

namespace {

// Holds the file to upload and the late user buffer, which the prepared posts point into; a post
// must not be sent after its fixture is gone.
class FormPostTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* root = std::getenv("LUMAVO_TEST_TMP");
        const fs::path folder = fs::path(root ? root : "/tmp") / "formpost";
        fs::create_directories(folder);
        // Named after the running test, so that tests running side by side do not overwrite each
        // other's upload.
        m_file = (folder /
                  (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                   ".dmp"))
                     .string();
        std::ofstream(m_file, std::ios::binary) << m_content;
    }

    FormPost::Request request(uint16_t port, int timeout_ms = 10000) {
        FormPost::Request request;
        request.host = "127.0.0.1";
        request.port = port;
        // The second field has an empty fixed value and takes its text from m_user when the post
        // is sent.
        request.fields = {{"prod", "VYNClient"}, {"user", "", m_user, sizeof m_user}};
        request.file_field = "dump";
        request.timeout_ms = timeout_ms;
        return request;
    }

    std::string m_file;
    // The explicit length 19 keeps the zero byte and what follows it: 8 letters, the zero, 2 for
    // the line break and 8 for "--binary". These would trip code that treats the file as text or
    // as a boundary.
    std::string m_content = std::string("LMVCRASH\0\r\n--binary", 19) + std::string(9000, 'x');
    char m_user[16] = {};
};

// A port on 127.0.0.1 where nothing listens.
uint16_t closed_port() {
    // The port is read while the double exists; the double is destroyed on return, which leaves
    // the number without a listener.
    CrashServerDouble gone;
    return gone.Port();
}

}  // namespace

TEST_F(FormPostTest, PostsTheFieldsAndTheFileAndReturnsTheStatus) {
    // An error status is still an answer, so 500 must come back as 500 and not as -1.
    for (const int status : {200, 500}) {
        CrashServerDouble server(status);
        ASSERT_TRUE(server.Listening());
        const auto post = FormPost::Prepare(request(server.Port()));
        ASSERT_TRUE(post && post->resolved());
        // Prepare ran while the buffer was empty, so finding "alice" at the server proves that
        // Send reads it.
        std::strcpy(m_user, "alice");  // read at the time of sending
        EXPECT_EQ(post->Send(m_file.c_str()), status);
        ASSERT_EQ(server.Uploads().size(), 1u);
        const CrashServerDouble::Upload upload = server.Uploads()[0];
        EXPECT_EQ(upload.fields.at("prod"), "VYNClient");
        EXPECT_EQ(upload.fields.at("user"), "alice");
        EXPECT_EQ(upload.file_field, "dump");
        EXPECT_EQ(upload.file_name, fs::path(m_file).filename().string());
        EXPECT_EQ(upload.file_content, m_content);
    }
}

// Takes the causes of failure one at a time: no answer, no listener, no file and no address.
TEST_F(FormPostTest, FailsWithoutAnAnswerAServerOrAFile) {
    CrashServerDouble silent(CrashServerDouble::kSilence);
    // The short limit of 300 ms keeps the wait for an answer that never comes brief.
    const auto waiting = FormPost::Prepare(request(silent.Port(), 300));
    EXPECT_EQ(waiting->Send(m_file.c_str()), -1);
    // The upload did arrive, so the -1 above stems from the missing answer.
    EXPECT_TRUE(silent.WaitForUploads(1));

    EXPECT_EQ(FormPost::Prepare(request(closed_port()))->Send(m_file.c_str()), -1);
    // The server does listen here, which leaves the missing file as the cause.
    EXPECT_EQ(FormPost::Prepare(request(silent.Port()))->Send("/nonexistent/dump.dmp"), -1);

    FormPost::Request unknown = request(silent.Port());
    // The top-level name "invalid" is reserved and never resolves.
    unknown.host = "host.invalid";
    const auto unresolved = FormPost::Prepare(unknown);
    ASSERT_TRUE(unresolved);
    EXPECT_FALSE(unresolved->resolved());
    EXPECT_EQ(unresolved->Send(m_file.c_str()), -1);
}

// Nothing is sent in this test, so port 1 is only a filler.
TEST_F(FormPostTest, RefusesTextsThatWouldBreakTheRequest) {
    FormPost::Request quoted = request(1);
    // The quote would end the quoted form name too early.
    quoted.fields[0].name = "pr\"od";
    EXPECT_FALSE(FormPost::Prepare(quoted));
    FormPost::Request split = request(1);
    // The line break would start a header of its own within the request.
    split.host = "127.0.0.1\r\nX-Injected: 1";
    EXPECT_FALSE(FormPost::Prepare(split));
    FormPost::Request wide = request(1);
    // 257, one above the limit.
    wide.fields[1].late_room = FormPost::kMaxLateRoom + 1;
    EXPECT_FALSE(FormPost::Prepare(wide));
}
