/*
 * Starts the real program as a child process and checks its exit code, its error output, the
 * "update" folder and the notices it posts. The fixture points the program's home and runtime
 * folders at temporary ones and plays the desktop client's main frame through a ClassReceiver.
 * Servers run inside the test, so request counts reveal how many attempts were made and what was
 * resumed. A program run makes up to three attempts, and parts left by one run are continued by
 * the next.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/ipc/ClassReceiver.h"
#include "testing/httpdouble/MisbehavingHttpServer.h"
#include "testing/nginx/NginxServer.h"
#include "testing/process/ChildProcess.h"
#include "updater/RunUpdate.h"
#include "updater/VerifyPackage.h"
#include "updater/tests/DownloadFixture.h"

namespace lumavo::estran {
namespace {

using doubles::ChildProcess;
using doubles::MisbehavingHttpServer;
using doubles::NginxServer;
using Mode = MisbehavingHttpServer::Mode;
using namespace std::chrono_literals;

constexpr char kName[] = "setup-2.0.bin";

// Takes the digest with the same Sha1OfFile the updater offers. The bytes go into a scratch folder
// so that they do not show up in the listings of the served or update folders.
std::string DigestOf(const std::string& bytes, const testing::TempFolder& scratch) {
    testing::WriteFile(scratch / "digest", bytes);
    return *Sha1OfFile(scratch / "digest");
}

// A port on 127.0.0.1 where nobody listens.
uint16_t ClosedPort() {
    // Binding to port 0 reserves a free port. The socket never listens and is closed again, so a
    // connection to that port is refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

class EstranProgramTest : public ::testing::Test {
protected:
    // The variables are set before the receiver is created and before a program is started, so
    // that both find the temporary folders in their environment.
    void SetUp() override {
        ::setenv("LUMAVO_HOME", m_home.path().c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", m_runtime.path().c_str(), 1);
        m_mainFrame = std::make_unique<ipc::ClassReceiver>(kMainFrameClass);
        ASSERT_TRUE(m_mainFrame->Listening());
    }

    std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& args, bool withStderr = false) {
        std::vector<std::string> argv{ESTRAN_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        return std::make_unique<ChildProcess>(argv, withStderr);
    }
    int Run(const std::vector<std::string>& args) { return Start(args)->Wait(60s); }
    std::string Update() const { return m_home / "update"; }
    std::string Package() const { return m_home / ("update/" + std::string(kName)); }
    // The notices the main frame received (each post returned only once it was queued).
    size_t Notices() {
        size_t count = 0;
        // Takes messages until none is waiting. A second call in the same test therefore counts
        // only the notices posted since the first.
        while (const auto message = m_mainFrame->WaitForMessage(0ms)) {
            EXPECT_EQ(message->message, kPackageDownloadedMessage);
            EXPECT_EQ(message->wParam, 0u);
            EXPECT_EQ(message->lParam, 0);
            ++count;
        }
        return count;
    }

    testing::TempFolder m_home;
    testing::TempFolder m_runtime;
    testing::TempFolder m_served;
    testing::TempFolder m_scratch;
    // Declared last and so destroyed first, while the runtime folder still exists.
    std::unique_ptr<ipc::ClassReceiver> m_mainFrame;
};

// Without a digest the arguments do not parse, and main returns 0 before RunUpdate is called;
// hence no folder and no notice.
TEST_F(EstranProgramTest, MissingDigestEndsAtOnce) {
    EXPECT_EQ(Run({"http://127.0.0.1:1/x/" + std::string(kName)}), 0);
    EXPECT_EQ(Run({}), 0);
    EXPECT_FALSE(std::filesystem::exists(Update()));
    EXPECT_EQ(Notices(), 0u);
}

TEST_F(EstranProgramTest, AnAddressItCannotFetchEndsWithAMessageAndExitCode1) {
    const std::string digest(40, 'a');
    // The third address has its scheme in capitals, which is accepted; it fails because its path
    // ends in a slash and names no file.
    const std::pair<std::string, std::string> cases[] = {
        {"ftp://127.0.0.1/x/setup.bin", "only http:// and https:// addresses can be fetched"},
        {"https://127.0.0.1:0/x/setup.bin", "the address names no valid host"},
        {"HTTP://127.0.0.1:1/x/", "the address names no file to save the package as"},
    };
    for (const auto& [url, problem] : cases) {
        auto estran = Start({url, digest}, true);
        // The predicate matches no line, so an empty result is expected. The exact list compared
        // below also rules out further output.
        ASSERT_EQ(estran->WaitForLine([](const std::string&) { return false; }, 30s), "");
        EXPECT_EQ(estran->Wait(), 1) << url;
        EXPECT_EQ(estran->Lines(), std::vector<std::string>{"Estran: cannot fetch the package: " + problem});
    }
    EXPECT_FALSE(std::filesystem::exists(Update()));
    EXPECT_EQ(Notices(), 0u);
}

TEST_F(EstranProgramTest, VerifiedPackageIsAnnouncedUpperCaseDigestExtraArgument) {
    const std::string package = testing::PackageBytes(5000, 11);
    testing::WriteFile(m_served / kName, package);
    NginxServer nginx(m_served.path());
    ASSERT_TRUE(nginx.Running());
    std::string digest = DigestOf(package, m_scratch);
    for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    // The scheme in any case.
    EXPECT_EQ(Run({"HTTP" + nginx.Url(kName).substr(4), digest, "--extra"}), 0);
    EXPECT_EQ(Notices(), 1u);
    EXPECT_EQ(testing::ReadFile(Package()), package);
    EXPECT_EQ(testing::FolderEntries(Update()), std::set<std::string>{kName});
}

TEST_F(EstranProgramTest, FreshDownloadReplacesOldPackageAndStaysWithoutDesktopClient) {
    const std::string package = testing::PackageBytes(3000, 12);
    testing::WriteFile(m_served / kName, package);
    testing::WriteFile(Package(), "an older download of the same name");
    NginxServer nginx(m_served.path());
    ASSERT_TRUE(nginx.Running());
    // With the receiver gone nobody takes the notice. The program must still end with 0 and keep
    // the package.
    m_mainFrame.reset();

    EXPECT_EQ(Run({nginx.Url(kName), DigestOf(package, m_scratch)}), 0);
    EXPECT_EQ(testing::ReadFile(Package()), package);
    EXPECT_EQ(testing::FolderEntries(Update()), std::set<std::string>{kName});
}

TEST_F(EstranProgramTest, WithoutNetworkThreeAttemptsOrTheVerifiedPackageAlreadyThere) {
    MisbehavingHttpServer server(testing::PackageBytes(100, 13));
    ASSERT_TRUE(server.Listening());
    server.SetPlan([](size_t, int64_t) { return MisbehavingHttpServer::Behaviour{Mode::ServerError, 0}; });
    // The digest of the text "kept", not of the server's body, so that the second half can satisfy
    // it with a local file.
    const std::string digest = DigestOf("kept", m_scratch);
    EXPECT_EQ(Run({server.Url(kName), digest}), 1);
    // The server error stops an attempt at its first request, so three attempts make three
    // requests.
    EXPECT_EQ(server.Requests().size(), 3u);
    EXPECT_EQ(Notices(), 0u);
    EXPECT_TRUE(testing::FolderEntries(Update()).empty());

    testing::WriteFile(Package(), "kept");
    // Nothing can be fetched from this port, so success can come only from the file already in the
    // folder matching the digest.
    EXPECT_EQ(Run({"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/pkg/" + kName, digest}), 0);
    EXPECT_EQ(Notices(), 1u);
    EXPECT_EQ(testing::ReadFile(Package()), "kept");
}

TEST_F(EstranProgramTest, WrongDigestThreeDownloadsNothingLeft) {
    const std::string package = testing::PackageBytes(1000, 14);
    testing::WriteFile(m_served / kName, package);
    NginxServer nginx(m_served.path());
    ASSERT_TRUE(nginx.Running());

    auto estran = Start({nginx.Url(kName), DigestOf("something else", m_scratch)}, true);
    ASSERT_EQ(estran->WaitForLine([](const std::string&) { return false; }, 60s), "");
    EXPECT_EQ(estran->Wait(), 1);
    EXPECT_EQ(estran->Lines(), std::vector<std::string>{"Estran: no verified package after 3 attempts"});
    EXPECT_EQ(Notices(), 0u);
    EXPECT_TRUE(testing::FolderEntries(Update()).empty());
    ASSERT_TRUE(nginx.WaitForRequests(12));
    // 3 attempts of 4 requests each. A package with the wrong digest leaves no parts, so the next
    // attempt fetches everything again.
    EXPECT_EQ(nginx.Requests().size(), 12u);
}

TEST_F(EstranProgramTest, PackageReplacedOnServerIsNeverSplicedIntoAnAnnouncement) {
    const std::string oldPackage = testing::PackageBytes(1000, 15);
    const std::string newPackage = testing::PackageBytes(1000, 16);
    MisbehavingHttpServer server(oldPackage);
    ASSERT_TRUE(server.Listening());
    // Every request of segment 1 breaks off after 100 bytes.
    server.SetPlan([](size_t index, int64_t start) {
        // The test spans all of segment 1, not just its start, because resumed requests begin
        // later: 333, then 433, then 533.
        return index > 0 && start >= 333 && start < 666 ? MisbehavingHttpServer::Behaviour{Mode::CutAfter, 100}
                                                        : MisbehavingHttpServer::Behaviour{};
    });
    EXPECT_EQ(Run({server.Url(kName), DigestOf(oldPackage, m_scratch)}), 1);
    EXPECT_EQ(Notices(), 0u);
    // Three attempts added 100 bytes each to part 1, which still lacks 33 of its 333 bytes.
    EXPECT_EQ(std::filesystem::file_size(Package() + "_1"), 300u);

    // The new body has the same length, so the old parts still fit by size and only the digest can
    // expose the mixture.
    server.SetBody(newPackage);
    server.SetPlan({});
    const size_t before = server.Requests().size();
    EXPECT_EQ(Run({server.Url(kName), DigestOf(newPackage, m_scratch)}), 0);
    EXPECT_EQ(Notices(), 1u);
    EXPECT_EQ(testing::ReadFile(Package()), newPackage);
    EXPECT_EQ(testing::FolderEntries(Update()), std::set<std::string>{kName});
    // The spliced first attempt fetched only the rest of segment 1; the second fetched anew.
    const auto requests = server.Requests();
    // The first attempt makes two requests, its opening one and the rest of segment 1. The digest
    // rejects the joined file, and the second attempt makes the full four.
    ASSERT_EQ(requests.size() - before, 6u);
    // 333 + 300 bytes already held = 633.
    EXPECT_EQ(requests[before + 1].rangeStart, 633);
}

TEST_F(EstranProgramTest, KilledMidDownloadResumesVerifiesAndAnnounces) {
    const std::string package = testing::PackageBytes(1000, 17);
    MisbehavingHttpServer server(package);
    ASSERT_TRUE(server.Listening());
    server.SetPlan([](size_t index, int64_t start) {
        return index > 0 && start == 333 ? MisbehavingHttpServer::Behaviour{Mode::Stall, 100}
                                         : MisbehavingHttpServer::Behaviour{};
    });
    {
        auto estran = Start({server.Url(kName), DigestOf(package, m_scratch)});
        ASSERT_TRUE(server.WaitForStalled(1));
        // The server having sent the bytes does not mean the program has written them. Waiting for
        // the exact part sizes makes the state at termination predictable.
        ASSERT_TRUE(testing::WaitForFileSize(Package() + "_0", 333));
        ASSERT_TRUE(testing::WaitForFileSize(Package() + "_1", 100));
        ASSERT_TRUE(testing::WaitForFileSize(Package() + "_2", 334));
        estran->Terminate(10s);
    }
    server.SetPlan({});
    server.Release();
    // The server's list still holds the requests of the terminated run, so the later checks count
    // from here.
    const size_t before = server.Requests().size();
    EXPECT_EQ(Run({server.Url(kName), DigestOf(package, m_scratch)}), 0);
    EXPECT_EQ(Notices(), 1u);
    EXPECT_EQ(testing::ReadFile(Package()), package);
    EXPECT_EQ(testing::FolderEntries(Update()), std::set<std::string>{kName});
    const auto requests = server.Requests();
    // The opening request and the rest of segment 1, from 333 + 100 = 433; the other two parts
    // survived complete.
    ASSERT_EQ(requests.size() - before, 2u);
    EXPECT_EQ(requests[before + 1].rangeStart, 433);
}

}  // namespace
}  // namespace lumavo::estran
