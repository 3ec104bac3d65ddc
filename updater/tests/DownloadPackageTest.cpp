/*
 * Runs DownloadPackage against nginx, a misbehaving HTTP double, a CONNECT proxy double and a
 * socket that never answers. The fixture supplies one folder to serve from and one to download
 * into; the tests then compare the return value, the files left behind and the requests the server
 * saw. A fresh download in three segments makes one request from byte 0 and then one for each
 * segment that is not empty, hence the recurring count of four. Segment i is kept in a part file
 * until the join, and a later download into the same folder continues from those parts.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/connectproxy/ConnectProxyDouble.h"
#include "testing/httpdouble/MisbehavingHttpServer.h"
#include "testing/nginx/NginxServer.h"
#include "updater/DownloadPackage.h"
#include "updater/RangeRequest.h"
#include "updater/tests/DownloadFixture.h"

namespace lumavo::estran {
namespace {

using doubles::MisbehavingHttpServer;
using doubles::NginxServer;
using Mode = MisbehavingHttpServer::Mode;
using namespace std::chrono_literals;

constexpr char kName[] = "pkg.bin";

class DownloadPackageTest : public ::testing::Test {
protected:
    std::string Output() const { return m_folder / kName; }
    // Segment 1 of pkg.bin is kept in pkg.bin_1. Tests use this name to measure what a failed
    // download left for the next one.
    std::string Part(int i) const { return Output() + "_" + std::to_string(i); }
    // Goes without a proxy: empty host and port 0. The proxy tests call DownloadPackage directly.
    // The chosen output path lands in m_outputPath, also when the download fails later on.
    bool Download(const std::string& url, int segments = 3, DownloadOptions options = {}) {
        return DownloadPackage(url, m_folder.path(), m_outputPath, "", 0, segments, options);
    }
    static std::vector<std::string> Ranges(const std::vector<NginxServer::Request>& requests) {
        std::vector<std::string> ranges;
        for (const auto& r : requests) ranges.push_back(r.range);
        return ranges;
    }
    static std::vector<int64_t> Starts(const std::vector<MisbehavingHttpServer::Request>& requests) {
        std::vector<int64_t> starts;
        for (const auto& r : requests) starts.push_back(r.rangeStart);
        return starts;
    }

    testing::TempFolder m_served;
    testing::TempFolder m_folder;
    std::string m_outputPath;
};

TEST_F(DownloadPackageTest, ThreeSegmentsFromNginxJoinByteForByte) {
    const std::string package = testing::PackageBytes(1000, 1);
    testing::WriteFile(m_served / kName, package);
    NginxServer nginx(m_served.path());
    ASSERT_TRUE(nginx.Running());

    EXPECT_TRUE(Download(nginx.Url(kName)));
    EXPECT_EQ(m_outputPath, Output());
    EXPECT_EQ(testing::ReadFile(Output()), package);
    // The joined file is the sole entry, so this also proves that the three part files are gone.
    EXPECT_EQ(testing::FolderEntries(m_folder.path()), std::set<std::string>{kName});

    ASSERT_TRUE(nginx.WaitForRequests(4));
    const auto requests = nginx.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].range, "bytes=0-");
    // The first request must come first and is checked on its own. The segment requests are sorted
    // so that the test accepts them in whatever order they arrived.
    std::vector<std::string> segments = Ranges({requests.begin() + 1, requests.end()});
    std::sort(segments.begin(), segments.end());
    // 1000 / 3 is 333, so the segments start at 0, 333 and 666 and the last one takes the
    // remainder, 334 bytes. The ranges have no end, so the downloader itself has to stop at the
    // end of a segment.
    EXPECT_EQ(segments, (std::vector<std::string>{"bytes=0-", "bytes=333-", "bytes=666-"}));
    for (const auto& request : requests) {
        // The request line carries the absolute address even though no proxy is in use.
        EXPECT_EQ(request.line, "GET " + nginx.Url(kName) + " HTTP/1.1");
        EXPECT_EQ(request.userAgent, kRequestUserAgent);
        EXPECT_EQ(request.referer, nginx.Url(""));
    }
}

TEST_F(DownloadPackageTest, HttpsOnlyFromACertifiedServerAndTheNameFromThePath) {
    const std::string package = testing::PackageBytes(1000, 2);
    testing::WriteFile(m_served / kName, package);
    NginxServer nginx(m_served.path(), NginxServer::Scheme::Https);
    ASSERT_TRUE(nginx.Running());

    // Signed by no one the system trusts: nothing is fetched or written.
    EXPECT_FALSE(Download(nginx.Url(kName)));
    EXPECT_TRUE(testing::FolderEntries(m_folder.path()).empty());

    // Naming the server's own certificate as the authority is the one change from the refused call
    // above, so the success below comes from that trust.
    DownloadOptions trusted;
    trusted.caFile = nginx.CertificateFile();
    // The query holds slashes and a parent step. The file name must still come from the path
    // alone, giving pkg.bin, while the request line keeps the query unchanged.
    const std::string url = nginx.Url(kName) + "?x=/../y";
    EXPECT_TRUE(Download(url, 3, trusted));
    EXPECT_EQ(m_outputPath, Output());
    EXPECT_EQ(testing::ReadFile(Output()), package);
    EXPECT_EQ(testing::FolderEntries(m_folder.path()), std::set<std::string>{kName});
    ASSERT_TRUE(nginx.WaitForRequests(4));
    for (const auto& request : nginx.Requests()) EXPECT_EQ(request.line, "GET " + url + " HTTP/1.1");
}

TEST_F(DownloadPackageTest, PackageShorterThanSegmentCountAndNonAsciiName) {
    // Two characters outside ASCII, given as UTF-8 bytes; the saved file must carry exactly these
    // bytes in its name.
    const std::string name = "paket-\xC3\xBC\xE5\x8D\x87.bin";
    // 2 / 3 is 0, so segments 0 and 1 cover no bytes and segment 2 covers both.
    const std::string package = "xy";
    testing::WriteFile(m_served / name, package);
    NginxServer nginx(m_served.path());
    ASSERT_TRUE(nginx.Running());

    EXPECT_TRUE(Download(nginx.Url(name)));
    EXPECT_EQ(m_outputPath, m_folder / name);
    EXPECT_EQ(testing::ReadFile(m_folder / name), package);
    EXPECT_EQ(testing::FolderEntries(m_folder.path()), std::set<std::string>{name});
    ASSERT_TRUE(nginx.WaitForRequests(2));
    const auto requests = nginx.Requests();
    // The two empty segments need no request; the last one takes the whole file.
    EXPECT_EQ(Ranges(requests), (std::vector<std::string>{"bytes=0-", "bytes=0-"}));
    EXPECT_EQ(requests[1].line, "GET " + nginx.Url(name) + " HTTP/1.1");
    // The range spans the whole file, yet the reply is still a partial one, status 206.
    EXPECT_EQ(requests[1].status, 206);
}

TEST_F(DownloadPackageTest, RequestShapeOnTheWire) {
    const std::string package = testing::PackageBytes(300, 2);
    MisbehavingHttpServer server(package);
    ASSERT_TRUE(server.Listening());
    EXPECT_TRUE(Download(server.Url(kName), 1));
    const auto requests = server.Requests();
    // A single segment still costs two requests, the first one and the segment's own, both from
    // byte 0.
    ASSERT_EQ(requests.size(), 2u);
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    // Returns "(none)" for an absent field, so a failed comparison shows whether the field was
    // missing or had another value.
    const auto field = [](const MisbehavingHttpServer::Request& request, const char* name) {
        const auto it = request.headers.find(name);
        return it == request.headers.end() ? std::string("(none)") : it->second;
    };
    // The byte-exact request is checked through the proxy below; here what the server sees.
    for (const auto& request : requests) {
        EXPECT_EQ(request.target, server.Url(kName));
        EXPECT_EQ(field(request, "Host"), host);
        EXPECT_NE(field(request, "Accept"), "*/*");  // the empty field, never libcurl's default
        // The referer is the address up to and including its last slash, without the file name.
        EXPECT_EQ(field(request, "Referer"), "http://" + host + "/pkg/");
        EXPECT_EQ(field(request, "User-Agent"), kRequestUserAgent);
        EXPECT_EQ(field(request, "Range"), "bytes=0-");
    }
}

TEST_F(DownloadPackageTest, ProxyTunnelOnlyOnTheExactEstablishedLine) {
    const std::string package = testing::PackageBytes(900, 3);
    MisbehavingHttpServer server(package);
    ASSERT_TRUE(server.Listening());
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    {
        doubles::ConnectProxyDouble proxy("HTTP/1.0 200 Connection established");
        ASSERT_TRUE(proxy.Listening());
        EXPECT_TRUE(DownloadPackage(server.Url(kName), m_folder.path(), m_outputPath, "127.0.0.1",
                                    proxy.Port(), 3));
        EXPECT_EQ(testing::ReadFile(Output()), package);
        const auto connects = proxy.ConnectRequests();
        // Each of the four requests opens a tunnel of its own.
        ASSERT_EQ(connects.size(), 4u);
        for (const std::string& connect : connects) {
            // rfind with position 0 can match only at the start of the text, so this is a prefix
            // test.
            EXPECT_EQ(connect.rfind("CONNECT " + host + " HTTP/1.1\r\n", 0), 0u) << connect;
            EXPECT_NE(connect.find("\r\nUser-Agent:\t\t           MyApp/0.1\r\n"), std::string::npos) << connect;
        }
        const auto tunnelled = proxy.TunnelledRequests();
        ASSERT_EQ(tunnelled.size(), 4u);
        // Compares the first request byte for byte, including field order and the empty Accept
        // field. The segment requests are left out because their ranges differ and their order is
        // not fixed.
        EXPECT_EQ(tunnelled[0], "GET " + server.Url(kName) + " HTTP/1.1\r\nHost: " + host +
                                    "\r\nAccept:\r\nReferer: http://" + host +
                                    "/pkg/\r\nUser-Agent: " + kRequestUserAgent + "\r\nRange: bytes=0-\r\n\r\n");
    }
    // Without this the folder would still hold the package from the accepted tunnel, and the
    // emptiness checks below would fail.
    std::filesystem::remove(Output());
    // The first line differs from the accepted one in the HTTP version, the second in the reason
    // phrase. Both carry status 200, so a check of the status alone would wrongly let them pass.
    for (const char* refused : {"HTTP/1.1 200 Connection established", "HTTP/1.0 200 OK"}) {
        doubles::ConnectProxyDouble proxy(refused);
        ASSERT_TRUE(proxy.Listening());
        EXPECT_FALSE(DownloadPackage(server.Url(kName), m_folder.path(), m_outputPath, "127.0.0.1",
                                     proxy.Port(), 3));
        // One CONNECT and no tunnelled request: the refusal ends the download before the segments
        // are tried.
        EXPECT_EQ(proxy.ConnectRequests().size(), 1u) << refused;
        EXPECT_TRUE(proxy.TunnelledRequests().empty()) << refused;
        EXPECT_TRUE(testing::FolderEntries(m_folder.path()).empty()) << refused;
    }
}

// A bad reply to the request of segment 1 (range start 333) leaves that segment uncounted with
// what it legitimately received; a later download resumes it and joins byte for byte.
TEST_F(DownloadPackageTest, BadSegmentReplyKeepsPartsAndIsResumed) {
    struct Case {
        Mode mode;
        size_t bytes;
        uintmax_t kept;  // bytes of part 1 after the failed download
    };
    const std::string package = testing::PackageBytes(1000, 4);
    // Only the cut reply delivers usable bytes, 50 of them. The other six must leave part 1 empty,
    // since their bodies are not the requested range.
    for (const Case& c : std::vector<Case>{{Mode::CutAfter, 50, 50},
                                           {Mode::WrongContentRange, 0, 0},
                                           {Mode::IgnoreRange, 0, 0},
                                           {Mode::NotSatisfiable, 0, 0},
                                           {Mode::NotFound, 0, 0},
                                           {Mode::ServerError, 0, 0},
                                           {Mode::NoContentLength, 0, 0}}) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        MisbehavingHttpServer server(package);
        ASSERT_TRUE(server.Listening());
        server.SetPlan([c](size_t index, int64_t start) {
            // Sparing index 0 lets the first request succeed, so the failure strikes segment 1
            // alone.
            return index > 0 && start == 333 ? MisbehavingHttpServer::Behaviour{c.mode, c.bytes}
                                             : MisbehavingHttpServer::Behaviour{};
        });
        EXPECT_FALSE(Download(server.Url(kName)));
        EXPECT_FALSE(std::filesystem::exists(Output()));
        // One failed segment does not discard its neighbours: parts 0 and 2 are complete with 333
        // and 334 bytes.
        EXPECT_EQ(std::filesystem::file_size(Part(0)), 333u);
        EXPECT_EQ(std::filesystem::file_size(Part(1)), c.kept);
        EXPECT_EQ(std::filesystem::file_size(Part(2)), 334u);

        server.SetPlan({});
        EXPECT_TRUE(Download(server.Url(kName)));
        EXPECT_EQ(testing::ReadFile(Output()), package);
        EXPECT_EQ(testing::FolderEntries(m_folder.path()), std::set<std::string>{kName});
        const auto starts = Starts(server.Requests());
        // Four requests from the failed download and two from the second: its first request and
        // the rest of segment 1. The complete parts are not requested again.
        ASSERT_EQ(starts.size(), 6u);
        EXPECT_EQ(starts[4], 0);  // the first request of the second download
        // After the cut reply this is 333 + 50 = 383; in the other cases segment 1 starts over at
        // 333.
        EXPECT_EQ(starts[5], static_cast<int64_t>(333 + c.kept));
        // The next case expects no output file after its failed download, so the joined one has to
        // go.
        std::filesystem::remove(Output());
    }
}

TEST_F(DownloadPackageTest, BadFirstReplyRequestsNothingMore) {
    const std::string package = testing::PackageBytes(1000, 5);
    for (const Mode mode : {Mode::NotFound, Mode::ServerError, Mode::NotSatisfiable, Mode::NoContentLength,
                            Mode::WrongContentRange}) {
        MisbehavingHttpServer server(package);
        ASSERT_TRUE(server.Listening());
        // The plan would spoil each request alike, so a count of one below shows that the download
        // stopped at the first reply.
        server.SetPlan([mode](size_t, int64_t) { return MisbehavingHttpServer::Behaviour{mode, 0}; });
        EXPECT_FALSE(Download(server.Url(kName)));
        EXPECT_EQ(server.Requests().size(), 1u) << static_cast<int>(mode);
        EXPECT_TRUE(testing::FolderEntries(m_folder.path()).empty()) << static_cast<int>(mode);
    }
    // "404" inside another field is no failure.
    MisbehavingHttpServer server(package);
    server.SetPlan([](size_t, int64_t) { return MisbehavingHttpServer::Behaviour{Mode::NotFoundInHeader, 0}; });
    EXPECT_TRUE(Download(server.Url(kName)));
    EXPECT_EQ(testing::ReadFile(Output()), package);
}

TEST_F(DownloadPackageTest, StalledSegmentTimesOutWhileSlowOneCompletesThenNginxFetchesTheRest) {
    const std::string package = testing::PackageBytes(1000, 6);
    {
        MisbehavingHttpServer server(package);
        ASSERT_TRUE(server.Listening());
        // Segment 1 falls silent after 100 bytes and segment 2 arrives slowly. The stall limit of
        // 400 ms must end the former, keeping its 100 bytes, and let the latter finish with all
        // 334.
        server.SetPlan([](size_t index, int64_t start) {
            if (index == 0) return MisbehavingHttpServer::Behaviour{};
            if (start == 333) return MisbehavingHttpServer::Behaviour{Mode::Stall, 100};
            if (start == 666) return MisbehavingHttpServer::Behaviour{Mode::Slow, 40};
            return MisbehavingHttpServer::Behaviour{};
        });
        DownloadOptions options;
        options.timeouts.stall = 400ms;
        EXPECT_FALSE(Download(server.Url(kName), 3, options));
        EXPECT_FALSE(std::filesystem::exists(Output()));
        EXPECT_EQ(std::filesystem::file_size(Part(0)), 333u);
        EXPECT_EQ(std::filesystem::file_size(Part(1)), 100u);
        EXPECT_EQ(std::filesystem::file_size(Part(2)), 334u);
    }
    // A different server now offers the same bytes from the same name, and the parts left in the
    // download folder are continued from it.
    testing::WriteFile(m_served / kName, package);
    NginxServer nginx(m_served.path());
    ASSERT_TRUE(nginx.Running());
    EXPECT_TRUE(Download(nginx.Url(kName)));
    EXPECT_EQ(testing::ReadFile(Output()), package);
    EXPECT_EQ(testing::FolderEntries(m_folder.path()), std::set<std::string>{kName});
    ASSERT_TRUE(nginx.WaitForRequests(2));
    // Parts 0 and 2 are complete, so after the first request only segment 1 is fetched, from 333 +
    // 100 = 433.
    EXPECT_EQ(Ranges(nginx.Requests()), (std::vector<std::string>{"bytes=0-", "bytes=433-"}));
}

TEST_F(DownloadPackageTest, SilentServerEndsTheAttemptAfterTheTimeOuts) {
    // Accepted by the kernel, never answered.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port was left at 0, so the kernel picks a free one at bind; getsockname then reads it
    // back for the address used below.
    socklen_t length = sizeof(address);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // accept() is never called. The kernel completes the connection from the backlog, so the
    // client connects and then waits for a reply that does not come.
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    DownloadOptions options;
    options.timeouts = {200ms, 200ms};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Download("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x/" + kName, 3, options));
    // A wide margin over the two limits of 200 ms, so a slow machine does not fail the test while
    // an endless wait does.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // The output path is already set although no reply arrived, unlike for the refused input in
    // the next test.
    EXPECT_EQ(m_outputPath, Output());
    EXPECT_TRUE(testing::FolderEntries(m_folder.path()).empty());
    ::close(listener);
}

TEST_F(DownloadPackageTest, RefusedInputRequestsAndWritesNothing) {
    MisbehavingHttpServer server(testing::PackageBytes(100, 7));
    ASSERT_TRUE(server.Listening());
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port()) + "/pkg/";
    struct Case {
        std::string url;
        int segments;
    };
    // Covers an empty name, the two dot names, a control byte, a name of 250 bytes, a space,
    // another scheme and a user name in the address. The last two cases have valid addresses but
    // segment counts of 0 and 51, outside the accepted range.
    for (const Case& c : std::vector<Case>{{base, 3},
                                           {base + ".", 3},
                                           {base + "..", 3},
                                           {base + "a\x01" "b", 3},
                                           {base + std::string(250, 'n'), 3},
                                           {base + "a b.bin", 3},
                                           {"ftp://127.0.0.1/pkg/a.bin", 3},
                                           {"http://user@127.0.0.1/pkg/a.bin", 3},
                                           {base + "a.bin", 0},
                                           {base + "a.bin", 51}}) {
        // A leftover value shows that a refusal clears the path instead of leaving it untouched.
        m_outputPath = "stale";
        EXPECT_FALSE(Download(c.url, c.segments)) << c.url;
        EXPECT_EQ(m_outputPath, "") << c.url;
    }
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(testing::FolderEntries(m_folder.path()).empty());
    // A proxy host with port 0 is refused as well.
    EXPECT_FALSE(DownloadPackage(base + "a.bin", m_folder.path(), m_outputPath, "127.0.0.1", 0, 3));
}

TEST_F(DownloadPackageTest, RejectedJoinLeavesNothingAndKeepsTheOldPackage) {
    const std::string package = testing::PackageBytes(1000, 8);
    MisbehavingHttpServer server(package);
    ASSERT_TRUE(server.Listening());
    testing::WriteFile(Output(), "old package");
    DownloadOptions options;
    std::string seen;
    options.accept = [&seen](const std::string& joined) {
        // The joined file is read inside the callback because a rejected one no longer exists once
        // the download returns.
        seen = testing::ReadFile(joined);
        return false;
    };
    EXPECT_FALSE(Download(server.Url(kName), 3, options));
    EXPECT_EQ(seen, package);
    // The callback saw the complete new package, yet the old one is intact: acceptance is decided
    // before the old file is lost.
    EXPECT_EQ(testing::ReadFile(Output()), "old package");
    EXPECT_EQ(testing::FolderEntries(m_folder.path()), std::set<std::string>{kName});
}

}  // namespace
}  // namespace lumavo::estran
