// The agent log: gating by SIP_Construct and SIP_Destruct, the line cut, the stack's lines and
// the absence of secrets.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "agent/CAgentLog.h"
#include "agent/tests/ScriptedAgentTest.h"

namespace morvik::test {
namespace {

// Checks when the agent writes to its log and what a line may hold. The agent's own lines carry a
// prefix and appear only between SIP_Construct and SIP_Destruct, whereas lines from the stack are
// passed on without prefix and regardless of that switch. Tests trigger a known message and look
// at the lines added since the last look.
class AgentLog : public AgentTest {};

TEST_F(AgentLog, LinesAreWrittenOnlyBetweenConstructAndDestruct) {
    LogTail log;
    EXPECT_EQ(SIP_Construct(nullptr), -3);
    EXPECT_FALSE(log.Saw("Bad argument in SIP_Construct."));

    Start();
    EXPECT_EQ(SIP_Construct(nullptr), -3);
    std::vector<std::string> lines = log.NewLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("[TR]"), std::string::npos);
    EXPECT_NE(lines.back().find("[Morvik] Bad argument in SIP_Construct."), std::string::npos);

    EXPECT_EQ(SIP_Destruct(), 0);
    // Uses up the lines of SIP_Destruct, so the next look sees only what the refused construct
    // adds.
    log.NewLines();
    EXPECT_EQ(SIP_Construct(nullptr), -3);
    EXPECT_FALSE(log.Saw("Bad argument in SIP_Construct."));
}

TEST_F(AgentLog, ALongTextIsCutAndKeepsItsPrefix) {
    Start();
    LogTail log;
    CAgentLog::Instance().Info("%s", std::string(2000, 'z').c_str());
    std::vector<std::string> lines = log.NewLines();
    ASSERT_EQ(lines.size(), 1u);
    size_t at = lines[0].find("[Morvik] zzz");
    ASSERT_NE(at, std::string::npos);
    // The limit counts from the prefix on, and the strict comparison leaves room for the
    // terminator.
    EXPECT_LT(lines[0].size() - at, CAgentLog::kLineSize);
}

TEST_F(AgentLog, StackLinesAreWrittenWithoutPrefixAlsoWhenDisabled) {
    Start();
    LogTail log;
    ASSERT_TRUE(Stack().StackLog("stack says hello"));
    std::vector<std::string> lines = log.NewLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("stack says hello"), std::string::npos);
    EXPECT_EQ(lines[0].find("[Morvik]"), std::string::npos);

    // Turns off the agent's own lines; the stack's next line must still arrive.
    CAgentLog::Instance().Release();
    ASSERT_TRUE(Stack().StackLog("still written"));
    EXPECT_TRUE(log.Saw("still written"));
}

TEST_F(AgentLog, NoSecretReachesTheLog) {
    SipAgentCfg cfg = ValidCfg();
    // Switches token use on, so that the token is really in play.
    cfg.nTokenAuthen = 1;
    ASSERT_EQ(SIP_Construct(&cfg), 0);
    SIP_ReConfig(&cfg);
    EXPECT_EQ(SIP_Destruct(), 0);
    std::ifstream in(AgentLogPath());
    std::stringstream all;
    all << in.rdbuf();
    // Finding a known line first proves that the log was read; an empty file would pass the two
    // checks below.
    EXPECT_NE(all.str().find("SIP_Construct,return 0."), std::string::npos);
    EXPECT_EQ(all.str().find(cfg.szPassWord), std::string::npos);
    EXPECT_EQ(all.str().find(cfg.szAccessToken), std::string::npos);
}

}  // namespace
}  // namespace morvik::test
