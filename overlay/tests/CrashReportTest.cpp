// initbreakpad and destroybreakpad in a program that then crashes: the dump it leaves, the form
// the crash server receives, and what becomes of the dump afterwards.
#include <gtest/gtest.h>
#include <signal.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/crash/DumpReader.h"
#include "platform/crash/Symboliser.h"
#include "protocol/Method.h"
#include "testing/crashserver/CrashServerDouble.h"
#include "testing/process/ChildProcess.h"
#include "testing/supernode/SuperNodeDouble.h"

using lumavo::doubles::ChildProcess;
using lumavo::doubles::CrashServerDouble;
using lumavo::doubles::SuperNodeDouble;
namespace fs = std::filesystem;

namespace {

// Negative, so it cannot be mistaken for an HTTP status.
constexpr int kNoServer = -1;

struct PeerRun {
    std::vector<std::string> lines;
    int status = 0;
    int signal = 0;

    // Ended by the crash: by SIGSEGV, or through a sanitizer's report when no handler of ours
    // was installed.
    bool crashed() const { return signal == SIGSEGV || (status > 0 && status != 3); }
};

std::string file_text(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<fs::path> dumps_in(const fs::path& folder) {
    std::vector<fs::path> found;
    // Iterating a missing folder would throw, and a run that wrote no dump may not have created
    // it.
    if (!fs::exists(folder)) return found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".dmp") found.push_back(entry.path());
    }
    return found;
}

// A port on 127.0.0.1 where no crash server listens.
uint16_t port_without_server() {
    CrashServerDouble gone;
    // The number is read before the double is destroyed at the end of the function, so the caller
    // gets a port that was just given up.
    return gone.Port();
}

// Gives each test its own work folder and runs the crash peer as a child process, since the crash
// must not take the test program down.
class CrashReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* root = std::getenv("LUMAVO_TEST_TMP");
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name) {
            // Names of parameterised tests contain a slash, which would otherwise split the name
            // into nested folders.
            if (c == '/') c = '_';
        }
        m_work = fs::path(root ? root : "/tmp") / "crashreport" / name;
        // Dumps left by an earlier run would spoil the counts.
        fs::remove_all(m_work);
        fs::create_directories(m_work);
        // The folder is named but not created: a test checks that a refused setup leaves it
        // absent.
        m_dumps = m_work / "dumps";
    }

    PeerRun run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), CRASH_PEER_PATH);
        ChildProcess peer(arguments);
        EXPECT_TRUE(peer.Running());
        // The predicate accepts no line, so the wait lasts until the peer closes its output; only
        // then are the exit status and the full list of lines collected.
        peer.WaitForLine([](const std::string&) { return false; });  // until the output ends
        PeerRun result;
        result.status = peer.Wait();
        result.signal = peer.TermSignal();
        result.lines = peer.Lines();
        return result;
    }

    std::string folder_argument() const { return "folder=" + m_dumps.string(); }

    fs::path m_work;
    fs::path m_dumps;
};

// One row of the table: what the peer is told, how the server answers, and whether the dump must
// survive.
struct UploadCase {
    const char* name;
    int remove;  // the delete-after-upload byte
    int status;  // the server's answer, or kNoServer
    bool kept;   // the dump is still there afterwards
};

class UploadCases : public CrashReportTest, public ::testing::WithParamInterface<UploadCase> {};

}  // namespace

TEST_P(UploadCases, UploadTheDumpWithTheDefaultsAndDeleteItOnlyAfterSuccess) {
    const UploadCase& c = GetParam();
    std::unique_ptr<CrashServerDouble> server;
    // Starts as a port where nobody listens and is replaced when the case has a server, so the
    // peer is always given a non-zero port.
    uint16_t port = port_without_server();
    if (c.status != kNoServer) {
        server = std::make_unique<CrashServerDouble>(c.status);
        port = server->Port();
    }
    const PeerRun peer = run(
        {folder_argument(), "delete=" + std::to_string(c.remove), "port=" + std::to_string(port)});
    // Handling the crash must not swallow it: the process still ends by the original signal.
    EXPECT_EQ(peer.signal, SIGSEGV);
    ASSERT_FALSE(peer.lines.empty());
    EXPECT_EQ(peer.lines[0], "init 0");

    const std::vector<fs::path> dumps = dumps_in(m_dumps);
    EXPECT_EQ(dumps.size(), c.kept ? 1u : 0u);
    // Without a server there is no upload to examine; the surviving dump was checked above.
    if (!server) return;
    ASSERT_EQ(server->Uploads().size(), 1u);
    CrashServerDouble::Upload upload = server->Uploads()[0];
    // The count has to come before the lookups below, because operator[] would add a missing
    // field. For the same reason the upload is a copy.
    EXPECT_EQ(upload.fields.size(), 5u);
    EXPECT_EQ(upload.fields["prod"], "VYNClient");
    EXPECT_EQ(upload.fields["user"], "");
    EXPECT_EQ(upload.fields["ver"], "1.0.0.1");
    EXPECT_EQ(upload.fields["vynver"], "2.1.2.0:1487:6651");
    // This peer has not joined, so the user is empty and the address is an empty host with port 0.
    EXPECT_EQ(upload.fields["ip"], ":0");
    EXPECT_EQ(upload.file_field, "dump");
    // 36 characters of UUID text and 4 of extension make 40.
    EXPECT_EQ(upload.file_name.size(), 40u);  // a UUID and ".dmp"
    const auto* bytes = reinterpret_cast<const uint8_t*>(upload.file_content.data());
    const auto dump = lumavo::crash::read_dump(bytes, upload.file_content.size());
    ASSERT_TRUE(dump.has_value());
    EXPECT_EQ(dump->signal, SIGSEGV);
    if (c.kept) {
        ASSERT_EQ(dumps.size(), 1u);
        EXPECT_EQ(dumps[0].filename().string(), upload.file_name);
        // The file that stays on disk must match the uploaded bytes exactly.
        EXPECT_EQ(file_text(dumps[0]), upload.file_content);
    }
}

// Deletion needs both the flag and a successful answer: with the flag set, status 500 and an
// absent server still keep the dump. The last argument turns the row's name into the test's
// suffix.
INSTANTIATE_TEST_SUITE_P(DeleteFlag, UploadCases,
                         ::testing::Values(UploadCase{"KeepAfterSuccess", 0, 200, true},
                                           UploadCase{"DeleteAfterSuccess", 1, 200, false},
                                           UploadCase{"KeepAfterServerError", 1, 500, true},
                                           UploadCase{"KeepWithoutServer", 1, kNoServer, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CrashReportTest, PortZeroIsRefusedAndNothingIsInstalled) {
    CrashServerDouble server;
    const PeerRun peer = run({folder_argument(), "port=0"});
    // With no handler installed a sanitizer may end the process with an exit status, so crashed()
    // is used here and not a plain comparison with SIGSEGV.
    EXPECT_TRUE(peer.crashed());
    ASSERT_FALSE(peer.lines.empty());
    EXPECT_EQ(peer.lines[0], "init 8");
    EXPECT_FALSE(fs::exists(m_dumps));
    EXPECT_TRUE(server.Uploads().empty());
}

// The peer sets up the report and removes it again before crashing, hence two lines of output. The
// server is running, so an upload attempt would be recorded.
TEST_F(CrashReportTest, AfterDestroyACrashLeavesNoDumpAndNoUpload) {
    CrashServerDouble server;
    const PeerRun peer =
        run({folder_argument(), "port=" + std::to_string(server.Port()), "destroy"});
    EXPECT_TRUE(peer.crashed());
    ASSERT_EQ(peer.lines.size(), 2u);
    EXPECT_EQ(peer.lines[1], "destroy 0");
    EXPECT_TRUE(dumps_in(m_dumps).empty());
    EXPECT_TRUE(server.Uploads().empty());
}

TEST_F(CrashReportTest, AJoinedNodeSendsItsUserAndPublicAddressAndTheGivenTexts) {
    SuperNodeDouble sn;
    ASSERT_TRUE(sn.Ready());
    lumavo::doubles::SnAnswer login;
    login.public_address = true;
    // Both join nodes get the same login answer, so the result does not depend on which of them
    // the peer logs in to.
    for (int node : {SuperNodeDouble::kJoin1, SuperNodeDouble::kJoin2}) {
        sn.Script(node, VYNFramework::METHOD_AUTHENTICATE, login);
    }
    CrashServerDouble server;
    const PeerRun peer =
        run({"join=" + std::to_string(sn.Port(0)) + ":alice", folder_argument(), "product=Veltro",
             "version=3.2.1", "port=" + std::to_string(server.Port())});
    EXPECT_EQ(peer.signal, SIGSEGV);
    ASSERT_GE(peer.lines.size(), 2u);
    EXPECT_EQ(peer.lines[0], "joined 0");
    ASSERT_EQ(server.Uploads().size(), 1u);
    CrashServerDouble::Upload upload = server.Uploads()[0];
    EXPECT_EQ(upload.fields["prod"], "Veltro");
    EXPECT_EQ(upload.fields["user"], "alice");
    EXPECT_EQ(upload.fields["ver"], "3.2.1");
    // rfind with position 0 matches only at the start, so this tests for a prefix.
    EXPECT_EQ(upload.fields["ip"].rfind("127.0.0.1:", 0), 0u) << upload.fields["ip"];
    EXPECT_GT(upload.fields["ip"].size(), 10u);

    const auto* bytes = reinterpret_cast<const uint8_t*>(upload.file_content.data());
    const auto dump = lumavo::crash::read_dump(bytes, upload.file_content.size());
    ASSERT_TRUE(dump.has_value());
    char helper[PATH_MAX];
    // The memory map lists resolved paths, so symbolic links in the configured path must be
    // resolved before comparing.
    ASSERT_NE(::realpath(CRASH_PEER_PATH, helper), nullptr);
    bool mapped = false;
    for (const auto& module : lumavo::crash::parse_maps(dump->maps)) {
        mapped = mapped || module.path == helper;
    }
    EXPECT_TRUE(mapped);
    lumavo::crash::Symboliser symboliser(dump->maps);
    // Any frame may carry the name, because its place in the recorded stack is not fixed by this
    // test.
    bool named = false;
    for (const auto& frame : symboliser.symbolise(dump->frames)) {
        named = named || frame.function == "lumavo_crash_now";
    }
    EXPECT_TRUE(named);
}

// The first call names no folder and the second names another one. The dump must still land in the
// first call's tmp folder, while the upload goes to the second call's port.
TEST_F(CrashReportTest, WithoutAFolderTmpUnderTheWorkingFolderAndASecondCallMovesOnlyTheUpload) {
    CrashServerDouble first;
    CrashServerDouble second;
    const fs::path other = m_work / "other";
    const PeerRun peer =
        run({"cwd=" + m_work.string(), "port=" + std::to_string(first.Port()),
             "again=" + std::to_string(second.Port()), "folder2=" + other.string()});
    EXPECT_EQ(peer.signal, SIGSEGV);
    ASSERT_EQ(peer.lines.size(), 2u);
    EXPECT_EQ(peer.lines[1], "again 0");
    EXPECT_EQ(dumps_in(m_work / "tmp").size(), 1u);
    EXPECT_TRUE(dumps_in(other).empty());
    EXPECT_TRUE(first.Uploads().empty());
    EXPECT_EQ(second.Uploads().size(), 1u);
}
