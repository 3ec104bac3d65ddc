#include <gtest/gtest.h>

#include "tools/logs/CurlTrace.h"

namespace lumavo::ulmar {
namespace {

TEST(CurlTrace, MasksUserInfoAndAuthorizationAndEscapesRawBytes) {
    const std::pair<std::string, std::string> urls[] = {
        {"http://user:pw@host/upload", "http://***@host/upload"},
        {"see https://a@b:c@host:8080?x=1 and http://plain/x",
         "see https://***@host:8080?x=1 and http://plain/x"},
        {"http://host/path@not-userinfo", "http://host/path@not-userinfo"},
        {"Issue another request to this URL: 'http://u:p@h/'",
         "Issue another request to this URL: 'http://***@h/'"},
        {"no url at all", "no url at all"},
        {"ends with ://", "ends with ://"},
    };
    for (const auto& [in, out] : urls) EXPECT_EQ(MaskUserInfo(in), out) << in;

    EXPECT_EQ(MaskHeaderLine("Authorization: Basic dXNlcjpwdw=="), "Authorization: ***");
    EXPECT_EQ(MaskHeaderLine("proxy-authorization: Digest x"), "proxy-authorization: ***");
    EXPECT_EQ(MaskHeaderLine("Host: 127.0.0.1"), "Host: 127.0.0.1");

    EXPECT_EQ(EscapeForTrace(std::string("ok \x1b[2J\r\n\\\0\xff", 12)),
              "ok \\x1B[2J\\x0D\\x0A\\x5C\\x00\\xFF");
}

}  // namespace
}  // namespace lumavo::ulmar
