/*
 * Checks the updater's text handling against tables of inputs and expected results: splitting and
 * vetting URLs, repairing text into UTF-8, parsing HTTP reply headers, matching a file's SHA-1
 * digest and reading the command line. The tests share no state, and only the digest test writes
 * files, in a temporary folder. In the reply tests, headers go through ParseReplyHeader first, and
 * its result feeds FirstReplyTotal and SegmentReplyMatches, so a parser change can fail those
 * checks too. Table checks mostly print the input on failure, which identifies the row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "updater/AnsiText.h"
#include "updater/DownloadPackage.h"
#include "updater/ReplyHeader.h"
#include "updater/UpdateArgs.h"
#include "updater/UrlParts.h"
#include "updater/VerifyPackage.h"
#include "updater/tests/DownloadFixture.h"

namespace lumavo::estran {
namespace {

TEST(SplitUrl, HostPathAndFileName) {
    struct Case {
        std::string url, scheme, host, path, file, query;
    };
    const std::vector<Case> cases = {
        {"http://dl.example.com/pkg/setup.exe", "http", "dl.example.com", "http://dl.example.com/pkg/", "setup.exe", ""},
        {"  http://h:8080/a/b/c.bin \t\r\n", "http", "h:8080", "http://h:8080/a/b/", "c.bin", ""},
        {"http://h/", "http", "h", "http://h/", "", ""},
        {"http://h", "http", "", "http://", "h", ""},
        {"setup.exe", "", "", "", "setup.exe", ""},
        // The scheme in any case; the name is the path's, never the query's or the fragment's.
        {"HTTPS://H:8443/a/pkg.bin?x=/../y#/z", "https", "H:8443", "https://H:8443/a/", "pkg.bin", "?x=/../y"},
        {"Http://h/pkg.bin#x/y", "http", "h", "http://h/", "pkg.bin", ""},
        {"ftp://h/a/b", "", "", "ftp://h/a/", "b", ""},
    };
    for (const Case& c : cases) {
        const UrlParts parts = SplitUrl(c.url);
        EXPECT_EQ(parts.scheme, c.scheme) << c.url;
        EXPECT_EQ(parts.host, c.host) << c.url;
        EXPECT_EQ(parts.path, c.path) << c.url;
        EXPECT_EQ(parts.fileName, c.file) << c.url;
        EXPECT_EQ(parts.query, c.query) << c.url;
    }
}

TEST(UrlChecks, SchemeBlanksHostsAndNames) {
    // An empty string means the address is accepted. The slash inside "?b=/c" must not disturb the
    // file name, which stays "a".
    for (const char* url : {"http://h/a.exe", "https://h/a.exe", "HTTP://h/a", "hTTpS://h:1/a?b=/c"})
        EXPECT_EQ(PackageUrlProblem(url), "") << url;
    const std::pair<std::string, std::string> refused[] = {
        {"ftp://h/a", "only http:// and https:// addresses can be fetched"},
        {"file:///etc/passwd", "only http:// and https:// addresses can be fetched"},
        {"h/a.exe", "only http:// and https:// addresses can be fetched"},
        {"http://h/a b.exe", "the address holds a blank or a control character"},
        {"http://h/a\x01.exe", "the address holds a blank or a control character"},
        {"http://h/a?\x7f", "the address holds a blank or a control character"},
        {"https://user@h/a", "the address names no valid host"},
        {"https://h:0/a", "the address names no valid host"},
        {"https://h/", "the address names no file to save the package as"},
        {"http://h/..?x=a.bin", "the address names no file to save the package as"},
    };
    for (const auto& [url, problem] : refused) EXPECT_EQ(PackageUrlProblem(url), problem) << url;

    struct Host {
        std::string text;
        bool valid;
        std::string name;
        uint16_t port;
    };
    // A host without a port gets 80, and brackets stay in an IPv6 name. Ports run from 1 to 65535,
    // so 0 and 65536 are both refused, as is a colon with nothing after it. Name and port in the
    // invalid rows are fillers that are never compared.
    for (const Host& h : std::vector<Host>{{"dl.example.com", true, "dl.example.com", 80},
                                           {"127.0.0.1:8080", true, "127.0.0.1", 8080},
                                           {"[::1]:81", true, "[::1]", 81},
                                           {"h:65535", true, "h", 65535},
                                           {"h:0", false, "", 0},
                                           {"h:65536", false, "", 0},
                                           {"h:", false, "", 0},
                                           {"h:8a", false, "", 0},
                                           {"user@h", false, "", 0},
                                           {"", false, "", 0},
                                           {":80", false, "", 0},
                                           {"[zz]", false, "", 0}}) {
        const auto server = ParseServerHost(h.text);
        // ASSERT ends the test at the first row whose validity differs; the fields are read only
        // when a value is present.
        ASSERT_EQ(server.has_value(), h.valid) << h.text;
        if (server) {
            EXPECT_EQ(server->name, h.name);
            EXPECT_EQ(server->port, h.port);
        }
    }

    // The second argument counts against the permitted length: 247 + 8 = 255 passes, while 248 + 8
    // = 256 fails below. Bytes outside ASCII are allowed, but control characters and slashes are
    // not.
    EXPECT_TRUE(IsSafePackageName("setup-2.0.exe", 8));
    EXPECT_TRUE(IsSafePackageName("paket-\xC3\xBC.exe", 8));
    EXPECT_TRUE(IsSafePackageName(std::string(247, 'a'), 8));
    for (const std::string& name : {std::string(), std::string("."), std::string(".."), std::string("a\tb"),
                                    std::string(248, 'a'), std::string("a/b")})
        EXPECT_FALSE(IsSafePackageName(name, 8)) << name;
}

TEST(AnsiToUtf8, KeepsValidUtf8AndReplacesTheRest) {
    const auto convert = [](const std::string& s) { return AnsiToUtf8(s.data(), s.size()); };
    EXPECT_EQ(convert("setup.exe"), "setup.exe");
    EXPECT_EQ(convert("\xE5\x8D\x87\xE7\xBA\xA7.exe"), "\xE5\x8D\x87\xE7\xBA\xA7.exe");
    EXPECT_EQ(convert("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");
    // Each byte that fits no valid sequence becomes its own U+FFFD (EF BF BD), so two bad bytes
    // give two marks. The literals are split before "b" because it is a hex digit and would
    // otherwise be read as part of the \x escape.
    EXPECT_EQ(convert("a\xC9\xFD" "b"), "a\xEF\xBF\xBD\xEF\xBF\xBD" "b");  // a GBK pair
    EXPECT_EQ(convert("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");             // overlong "/"
    EXPECT_EQ(convert("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
    EXPECT_EQ(convert("\xE5\x8D"), "\xEF\xBF\xBD\xEF\xBF\xBD");             // cut short
    // A null pointer gives an empty string even when the length is not zero.
    EXPECT_EQ(AnsiToUtf8(nullptr, 3), "");
}

TEST(ReplyHeader, ParsesStatusLengthAndRange) {
    // Header names match in any case, and the 404 in X-Node must not be mistaken for the status.
    // Range ends are inclusive, so 333-999 covers 999 - 333 + 1 = 667 bytes, the same as the
    // length given.
    const auto reply = ParseReplyHeader(
        "HTTP/1.1 206 Partial Content\r\ncontent-length: 667\r\nContent-Range: bytes 333-999/1000\r\n"
        "X-Node: 404\r\n\r\nignored: 1\r\n");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 206);
    EXPECT_EQ(reply->contentLength, 667);
    ASSERT_TRUE(reply->contentRange);
    EXPECT_EQ(reply->contentRange->first, 333);
    EXPECT_EQ(reply->contentRange->last, 999);
    EXPECT_EQ(reply->contentRange->total, 1000);

    // Status codes need exactly three digits, and lengths take plain decimal digits up to
    // 2147483647, the int32_t maximum. Two differing lengths are refused rather than one being
    // picked. A range must not end before it starts, and its last byte must lie below the total:
    // 0-10 of 10 fails because the last valid offset is 9.
    for (const char* bad : {"", "HTTP/1.1 20 OK\r\n", "HTTP/1.1 2000 OK\r\n", "ICY 200 OK\r\n",
                            "HTTP/1.1 200 OK\r\nContent-Length: +5\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 0x10\r\n",
                            "HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n",
                            "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n",
                            "HTTP/1.1 206 P\r\nContent-Range: bytes 5-4/10\r\n",
                            "HTTP/1.1 206 P\r\nContent-Range: bytes 0-10/10\r\n",
                            "HTTP/1.1 206 P\r\nContent-Range: bytes */10\r\n",
                            "HTTP/1.1 206 P\r\nContent-Range: bytes 0-1/2147483648\r\n"})
        EXPECT_FALSE(ParseReplyHeader(bad)) << bad;
    // Blanks around the value are dropped, and the largest int32_t is still accepted.
    EXPECT_EQ(ParseReplyHeader("HTTP/1.1 200 OK\r\nContent-Length:  2147483647 \r\n")->contentLength, 2147483647);
}

TEST(ReplyHeader, FirstAndSegmentReplyChecks) {
    struct First {
        const char* header;
        std::optional<int32_t> total;
    };
    // A 200 takes the total from Content-Length, but a 206 takes it from Content-Range: the third
    // row carries 10 bytes of a 1000-byte file and must give 1000. A first reply must start at
    // offset 0, so 1-999 gives nothing. A total of 0 is a real result, distinct from nullopt.
    for (const First& f : std::vector<First>{
             {"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n", 1000},
             {"HTTP/1.1 206 P\r\nContent-Length: 1000\r\nContent-Range: bytes 0-999/1000\r\n", 1000},
             {"HTTP/1.1 206 P\r\nContent-Length: 10\r\nContent-Range: bytes 0-9/1000\r\n", 1000},
             {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n", 0},
             {"HTTP/1.1 206 P\r\nContent-Range: bytes 1-999/1000\r\n", std::nullopt},
             {"HTTP/1.1 200 OK\r\n", std::nullopt},
             {"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n", std::nullopt},
             {"HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */1000\r\n", std::nullopt},
             {"HTTP/1.1 500 Error\r\nContent-Length: 6\r\n", std::nullopt},
         }) {
        const auto reply = ParseReplyHeader(f.header);
        // A header the parser refuses and a reply that yields no total both count as nullopt here;
        // the test also keeps an empty optional from being dereferenced.
        EXPECT_EQ(reply ? FirstReplyTotal(*reply) : std::nullopt, f.total) << f.header;
    }
    const auto ok = ParseReplyHeader("HTTP/1.1 206 P\r\nContent-Range: bytes 333-999/1000\r\n");
    // Both the start offset and the total must agree with what was asked for. A 200 is refused
    // even at offset 0 with the right length, and a 206 without Content-Range cannot prove which
    // bytes it holds.
    EXPECT_TRUE(SegmentReplyMatches(*ok, 333, 1000));
    EXPECT_FALSE(SegmentReplyMatches(*ok, 334, 1000));
    EXPECT_FALSE(SegmentReplyMatches(*ok, 333, 1001));
    EXPECT_FALSE(SegmentReplyMatches(*ParseReplyHeader("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n"), 0, 1000));
    EXPECT_FALSE(SegmentReplyMatches(*ParseReplyHeader("HTTP/1.1 206 P\r\nContent-Length: 667\r\n"), 333, 1000));
}

TEST(VerifyPackage, ExactlyFortyHexDigitsInEitherCase) {
    testing::TempFolder folder;
    const std::string path = folder / "pkg";
    testing::WriteFile(path, "abc");
    const std::string digest = "a9993e364706816aba3e25717850c26c9cd0d89d";  // FIPS 180-1 "abc"
    EXPECT_EQ(Sha1OfFile(path), digest);
    std::string upper = digest;
    // The cast to unsigned char matters because toupper is undefined for negative values other
    // than EOF.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(VerifyPackage(path, digest), 0);
    EXPECT_EQ(VerifyPackage(path, upper), 0);
    // The 39-digit and 41-character strings agree with the real digest as far as they overlap, so
    // a prefix comparison would wrongly accept them.
    for (const std::string& bad : {digest.substr(0, 39), digest + "0", digest.substr(0, 39) + "g", std::string()})
        EXPECT_EQ(VerifyPackage(path, bad), -1) << bad;
    // A missing file and a folder give the same -1 as a wrong digest, so callers cannot tell these
    // cases apart by the result.
    EXPECT_EQ(VerifyPackage(folder / "missing", digest), -1);
    EXPECT_EQ(VerifyPackage(folder.path(), digest), -1);
    // The new text is as long as the old one, so a check of size alone would not notice the
    // change.
    testing::WriteFile(path, "abd");
    EXPECT_EQ(VerifyPackage(path, digest), -1);
}

TEST(ParseUpdateArgs, NeedsUrlAndDigestIgnoresTheRest) {
    // Laid out like argv, with a closing null that the count of 4 leaves out.
    const char* full[] = {"Estran", "http://h/a.exe", "ABC", "extra", nullptr};
    const auto args = ParseUpdateArgs(4, full);
    ASSERT_TRUE(args);
    EXPECT_EQ(args->url, "http://h/a.exe");
    // "ABC" is far from forty digits, yet parsing accepts it; the digest's form is checked in
    // VerifyPackage.
    EXPECT_EQ(args->digest, "ABC");
    // The digest is still in the array here, but a count of 2 covers just the program name and the
    // URL, so the count decides what is read.
    EXPECT_FALSE(ParseUpdateArgs(2, full));
    EXPECT_FALSE(ParseUpdateArgs(1, full));
}

}  // namespace
}  // namespace lumavo::estran
