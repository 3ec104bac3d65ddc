// The agent's text parsers.
#include <gtest/gtest.h>

#include "agent/AgentText.h"

namespace morvik {
namespace {

TEST(AgentText, GetCallerInfoSplitsUserAndHost) {
    struct Row {
        // Row.address is the input; the other fields are the expected return value and output
        // strings.
        std::string address;
        int result;
        std::string user;
        std::string host;
    };
    // The rows cover a parameter cut at the semicolon, a missing @ that gives -1, an empty user
    // that still succeeds, and a 300-character user that is cut to 255.
    const std::vector<Row> rows = {
        {"<sip:alice@10.0.0.1:5060>", 0, "alice", "10.0.0.1:5060"},
        {"sip:bob@host;transport=udp", 0, "bob", "host"},
        {"<sip:carol@h>", 0, "carol", "h"},
        {"<sip:nobody>", -1, "", ""},
        {"", -1, "", ""},
        {"sip:@x>", 0, "", "x"},
        {"<sip:" + std::string(300, 'u') + "@h>", 0, std::string(255, 'u'), "h"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        // Both strings start as "old", so the -1 rows prove that a failed parse empties the
        // outputs instead of leaving them untouched.
        std::string user = "old", host = "old";
        EXPECT_EQ(GetCallerInfo(row.address, &user, &host), row.result);
        EXPECT_EQ(user, row.user);
        EXPECT_EQ(host, row.host);
    }
}

TEST(AgentText, NetStatusLevelsFromBestToWorst) {
    // The values sit on both sides of each step: 2 is still level 5 and 3 is level 4, 5 and 6 part
    // levels 4 and 3, 15 and 16 part levels 2 and 1. A negative value counts as best.
    const std::vector<std::pair<int, int>> rows = {{-4, 5}, {2, 5}, {3, 4}, {5, 4}, {6, 3},
                                                   {10, 3}, {15, 2}, {16, 1}, {100000, 1}};
    for (auto [value, level] : rows) EXPECT_EQ(NetStatusLevel(value), level) << value;
}

TEST(AgentText, ParseAddrInfoTakesTheLastColonForThePort) {
    struct Row {
        std::string text;
        bool ok;
        std::string host;
        int port;
    };
    const std::vector<Row> rows = {
        {"stun:1.2.3.4:3478", true, "1.2.3.4", 3478},
        {"1.2.3.4:3478", true, "1.2.3.4", 3478},
        {"host:", true, "host", 0},
        {"nocolon", false, "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::string host;
        int port = 0;
        EXPECT_EQ(ParseAddrInfo(row.text, &host, &port), row.ok);
        EXPECT_EQ(host, row.host);
        EXPECT_EQ(port, row.port);
    }
}

TEST(AgentText, CopyAgentTextKeeps199Characters) {
    char buffer[kAgentTextSize];
    CopyAgentText(buffer, std::string(500, 'a').c_str());
    EXPECT_EQ(std::string(buffer), std::string(199, 'a'));
    // The buffer still holds the 199 characters, so an empty result shows that null input
    // overwrites old text.
    CopyAgentText(buffer, nullptr);
    EXPECT_EQ(std::string(buffer), "");
}

TEST(AgentText, OverlayErrorNamesAreTheAgentsCopy) {
    EXPECT_STREQ(VYNErrorName(16), "NO_SN");
    EXPECT_STREQ(VYNErrorName(35), "RECONNECTED");
    EXPECT_STREQ(VYNErrorName(40), "VYN_ERROR_FATAL_ERROR");
    // EXPECT_STREQ tells null from "", so a code outside the table must give an empty string, not
    // a null pointer.
    EXPECT_STREQ(VYNErrorName(41), "");
    EXPECT_STREQ(VYNErrorName(-1), "");
}

}  // namespace
}  // namespace morvik
