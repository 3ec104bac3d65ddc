/*
 * Checks the line break conversion on its own, then the file written from it, including
 * replacement and failure.
 */
#include <gtest/gtest.h>

#include "tools/common/Trace.h"
#include "tools/common/UserDescribe.h"
#include "tools/common/tests/ToolTestSupport.h"

namespace lumavo::tools {
namespace {

TEST(UserDescribe, WritesEachLineBreakOnceAsCrLf) {
    // Pairs of input and expected text. They cover mixed breaks, a lone CR directly before a CR
    // LF, and text already converted, which must stay as it is.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"one line", "one line"},
        {"a\r\nb", "a\r\nb"},
        {"a\nb\rc", "a\r\nb\r\nc"},
        {"a\r\r\nb", "a\r\n\r\nb"},
        {"\n\n", "\r\n\r\n"},
        {"中文\r\n", "中文\r\n"},
    };
    for (const auto& [text, stored] : cases) EXPECT_EQ(WithCrLf(text), stored) << text;

    testing::TempFolder dir;
    const std::string path = dir / "user_describe.txt";
    // Longer than what follows, so leftover bytes would show if the file weren't truncated.
    testing::WriteFile(path, "a much longer earlier description");
    ASSERT_TRUE(WriteUserDescribe(path, "x\ny"));
    EXPECT_EQ(testing::ReadFile(path), "x\r\ny");
    ASSERT_TRUE(WriteUserDescribe(path, ""));
    EXPECT_EQ(testing::ReadFile(path), "");

    // Swallows the trace line expected from the failing write; the empty sink afterwards restores
    // standard error.
    SetTraceSink([](std::string_view) {});
    EXPECT_FALSE(WriteUserDescribe(dir / "missing/user_describe.txt", "x"));
    SetTraceSink({});
}

}  // namespace
}  // namespace lumavo::tools
