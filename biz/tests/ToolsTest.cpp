/*
 * Checks the text, JSON, URL, logging and path helpers by calling them directly, without starting
 * the services. The cases are mostly tables of input and exact expected output, and the loops
 * print the input when a row fails. No test depends on another.
 */
#include <gtest/gtest.h>

#include "biz/Tools/BizLog.h"
#include "biz/Tools/BizSettings.h"
#include "biz/Tools/IconPath.h"
#include "biz/Tools/JsonText.h"
#include "biz/Tools/StringUtil.h"

namespace {

TEST(BizText, Md5OfRfc1321Vectors) {
    EXPECT_EQ(MD5String(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(MD5String("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(MD5String("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
}

TEST(BizText, PhoneNumbersAreElevenDigits) {
    EXPECT_TRUE(IsPhoneNumber("13800138000"));
    // Only the length and the digits count; a leading 0 is accepted.
    EXPECT_TRUE(IsPhoneNumber("01234567890"));
    EXPECT_FALSE(IsPhoneNumber("1380013800"));
    EXPECT_FALSE(IsPhoneNumber("138001380001"));
    EXPECT_FALSE(IsPhoneNumber("1380013800a"));
    EXPECT_FALSE(IsPhoneNumber(""));
}

// A text with n separators gives n + 1 pieces: "a##b#" has three and gives four, the last one
// empty.
TEST(BizText, SplitStringKeepsEmptyPieces) {
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    } cases[] = {
        {"#", {"", ""}},
        {"abc", {"abc"}},
        {"a##b#", {"a", "", "b", ""}},
        {"77770001#77770002", {"77770001", "77770002"}},
    };
    for (const Case& c : cases) {
        // The entry already present must survive, since SplitString appends; it is erased again
        // before the comparison.
        std::vector<std::string> pieces{"kept"};
        EXPECT_TRUE(SplitString(c.text, pieces));
        pieces.erase(pieces.begin());
        EXPECT_EQ(pieces, c.pieces) << c.text;
    }
    std::vector<std::string> none;
    // Empty text is the exception to that count: it returns false and adds no piece, not one empty
    // piece.
    EXPECT_FALSE(SplitString("", none));
    EXPECT_TRUE(none.empty());
}

TEST(BizText, StringFormatGrowsPastItsFirstBuffer) {
    // The result is 503 characters long, 500 plus "|42".
    std::string longText(500, 'x');
    EXPECT_EQ(StringFormat("%s|%d", longText.c_str(), 42), longText + "|42");
    EXPECT_EQ(StringFormat("视频初始化失败,请重新运行,原因值:%d", 7),
              "视频初始化失败,请重新运行,原因值:7");
}

TEST(BizText, ConversionsKeepValidUtf8AndReplaceInvalidBytes) {
    EXPECT_EQ(Utf8ToAnsi("成功 ok"), "成功 ok");
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // \xff escape.
    EXPECT_EQ(AnsiToUtf8("a\xff" "b"), "a\xEF\xBF\xBD" "b");
    // Each invalid byte gets its own U+FFFD, so two bad bytes give two of them and the surrogate's
    // three give three.
    EXPECT_EQ(Utf8ToAnsi("\xE6\x88"), "\xEF\xBF\xBD\xEF\xBF\xBD");      // cut sequence
    EXPECT_EQ(Utf8ToAnsi("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");      // overlong
    EXPECT_EQ(Utf8ToAnsi("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
}

TEST(BizText, GuidIs32UppercaseHexDigits) {
    std::string a = CreateGuidString();
    ASSERT_EQ(a.size(), 32u);
    EXPECT_EQ(a.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_NE(a, CreateGuidString());
    EXPECT_EQ(GetCurrentTimeText().size(), 19u);
}

// Keys come out sorted, whatever order they were set in. A number stored as a double keeps its
// ".0", so callers who want 1700000000123 must store an integer.
TEST(BizJson, CompactSortedFormWithLineFeed) {
    Json::Value v;
    v["password"] = "p";
    v["account"] = "a&b=c \"q\"";
    v["num"] = 3;
    v["ts"] = 1700000000123.0;
    v["name"] = "张三";
    EXPECT_EQ(WriteJsonText(v),
              "{\"account\":\"a&b=c \\\"q\\\"\",\"name\":\"张三\",\"num\":3,\"password\":\"p\","
              "\"ts\":1700000000123.0}\n");
    // An empty object is written as null, not as {}.
    EXPECT_EQ(WriteJsonText(Json::Value(Json::objectValue)), "null\n");
}

// Leading blanks and trailing letters are tolerated, so " 12ab" gives 12, and too large a number
// stops at 2147483647. Text without digits gives -1, because 0 would read as success.
TEST(BizJson, DecimalStatusReadsLikeAtoiButNoDigitsIsFailure) {
    struct Case {
        const char* text;
        int32_t status;
    } cases[] = {{"0", 0},    {" 12ab", 12}, {"-1003", -1003}, {"+5", 5},
                 {"", -1},    {"ok", -1},    {"-", -1},        {"99999999999", 2147483647}};
    for (const Case& c : cases) EXPECT_EQ(DecimalStatus(c.text), c.status) << c.text;
}

TEST(BizJson, ParseNeverThrowsOnDeepOrBrokenText) {
    Json::Value v;
    // The nesting is far beyond what the parser accepts; the helper must turn that into false
    // instead of letting an exception out.
    EXPECT_FALSE(ParseJsonText(std::string(100000, '['), v));
    EXPECT_FALSE(ParseJsonText("{\"a\":", v));
    EXPECT_TRUE(ParseJsonText("{\"a\":1}", v));
    int32_t n = 0;
    EXPECT_FALSE(JsonReadInt32(v, "missing", n));
    Json::Value array(Json::arrayValue);
    std::string text;
    // JsonCpp does not allow a lookup by key on an array, so the reader has to check the type
    // first.
    EXPECT_FALSE(JsonReadText(array, "a", text));  // not an object: absent
}

TEST(BizSettingsTest, OnlyHttpsOrLoopbackHttpIsAllowed) {
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://passport.example.com", true},
        {"https://example.com:8443/x", true},
        {"http://127.0.0.1:8080", true},
        {"http://127.3.4.5/path", true},
        {"http://localhost:9", true},
        {"http://[::1]:80", true},
        {"http://example.com", false},
        {"http://10.0.0.1", false},
        {"http://127.0.0.1.evil.com", false},
        {"http://user@127.0.0.1", false},
        {"file:///etc/passwd", false},
        {"ftp://127.0.0.1", false},
        {"/softwareVersion/downloadSoftware", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsAllowedServiceUrl(c.url), c.allowed) << c.url;
}

TEST(BizLogNames, FileAndQualifiedFunction) {
    // Keeps the last folder and the file name.
    EXPECT_STREQ(BizLogFile("/work/x/biz/Tools/HttpClient.cpp"), "Tools/HttpClient.cpp");
    char out[128];
    EXPECT_STREQ(BizLogFunction("static int HttpClient::doPost(const std::string&, int)", out,
                                sizeof(out)),
                 "HttpClient::doPost");
    // The space inside the template arguments must not be taken for the end of the return type.
    EXPECT_STREQ(BizLogFunction("void Foo<std::pair<int, int> >::Bar()", out, sizeof(out)),
                 "Foo<std::pair<int, int> >::Bar");
}

}  // namespace

namespace {

// The extension comes from the last path segment, without the query and with its case kept. An
// unlisted one such as exe, or none at all, becomes jpg. A uid that is empty or contains path
// characters is replaced by its MD5, so it cannot lead out of the folder.
TEST(BizPaths, PicturePathsStayInsideTheIconFolder) {
    struct Case {
        const char* uid;
        const char* url;
        std::string path;
    } cases[] = {
        {"u-1_A", "http://h/a/b.PNG", "/icon/u-1_A.PNG"},
        {"u1", "http://h/a/b.jpeg?x=1", "/icon/u1.jpeg"},
        {"u1", "http://h/a/b.exe", "/icon/u1.jpg"},
        {"u1", "http://h/a.b/c", "/icon/u1.jpg"},
        {"../../etc/passwd", "http://h/x.gif", "/icon/" + MD5String("../../etc/passwd") + ".gif"},
        {"", "http://h/x.bmp", "/icon/" + MD5String("") + ".bmp"},
    };
    for (const Case& c : cases) EXPECT_EQ(IconFilePath("/icon", c.uid, c.url), c.path) << c.uid;
    EXPECT_TRUE(IsFolderNumber("66000001"));
    EXPECT_FALSE(IsFolderNumber("../x"));
    EXPECT_FALSE(IsFolderNumber(""));
    // Digits alone are not enough: 33 of them are too long.
    EXPECT_FALSE(IsFolderNumber(std::string(33, '1')));
}

}  // namespace
