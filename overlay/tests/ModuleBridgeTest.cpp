// The module bridge of the relay services: value fetches, "[rm] " reports to the super node as
// common requests of type 1, the client's own area and operator, and the logged report answers.
#include <gtest/gtest.h>

#include <string>

#include "ClientScenarioSupport.h"
#include "log/Log.h"
#include "services/CommonRequestCallBack.h"
#include "services/VYNModule.h"
#include "transaction/TransactionMgr.h"

namespace clienttest {
namespace {

constexpr int kJoin1 = SuperNodeDouble::kJoin1;

using ModuleBridge = ClientScenario;

TEST_F(ModuleBridge, AReportGoesOutAsCommonRequestOneWithExactlyItsBytes) {
    VYNModule* module = VYNModule::instance();
    ASSERT_EQ(module, VYNModule::instance());
    ASSERT_EQ(join(), SUCCESS);
    const std::string report = "[rm] CurrentBand=512,MaxBand=2048";
    ASSERT_EQ(module->ReportCustormInfo(report), 0);
    // The request is awaited at the super node double before it is selected, because front() on an
    // empty selection would be undefined.
    ASSERT_TRUE(sn.WaitFor(request(kJoin1, METHOD_COMMON_REQUEST)));
    const VYNPMessage sent =
        SuperNodeDouble::Decode(sn.Select(request(kJoin1, METHOD_COMMON_REQUEST)).front());
    EXPECT_EQ(sent.attr41.number, 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent.attr41.data), sent.attr41.length),
              report);
    // The log line is the visible sign that the answer came back to the request's callback.
    EXPECT_TRUE(log.wait_for("CommonRequest OnRequestResult uiTransId")) << "the answer is logged";
}

TEST_F(ModuleBridge, RefusedReportsAndFetchesGiveMinusOneAndSendNothing) {
    VYNModule* module = VYNModule::instance();
    EXPECT_EQ(module->GetValue("MediaTraverser"), -1) << "not joined";
    ASSERT_EQ(join(), SUCCESS);
    // Join traffic has to finish before the record is cleared, or a late request could be counted
    // against the refused calls below.
    ASSERT_TRUE(settle());
    sn.ClearRecord();
    // The prefix "[rm] " takes 5 bytes, so 1396 more make 1401. This report and the empty one
    // below each log an error, hence the count of at least 2 at the end.
    EXPECT_EQ(module->ReportCustormInfo("[rm] " + std::string(1396, 'r')), -1) << "1401 bytes";
    EXPECT_EQ(module->ReportCustormInfo(""), -1);
    EXPECT_EQ(module->GetValue(std::string(32, 'k')), -1) << "a key over 31 characters";
    // No open transaction, no lookup and no recorded request together show that the calls were
    // refused before any work began.
    EXPECT_EQ(TransactionMgr::instance()->transaction_count(), 0u);
    EXPECT_TRUE(hooks.lookups().empty());
    EXPECT_EQ(count(request(kJoin1, METHOD_COMMON_REQUEST)), 0u);
    EXPECT_GE(log.count("VYNModule ReportCustormInfo error the strInfo="), 2u);
}

TEST_F(ModuleBridge, AFetchLooksTheKeyUpWithItsTextAsTheUserMessage) {
    ASSERT_EQ(join(), SUCCESS);
    // 31 characters is the longest key accepted; the test above has 32 refused.
    const std::string key(31, 'k');
    EXPECT_EQ(VYNModule::instance()->GetValue("MediaTraverser"), 0);
    EXPECT_EQ(VYNModule::instance()->GetValue(key), 0);
    const auto lookups = hooks.lookups();
    ASSERT_EQ(lookups.size(), 2u);
    EXPECT_EQ(lookups[0],
              std::make_pair(std::string("MediaTraverser"), std::string("MediaTraverser")));
    EXPECT_EQ(lookups[1], std::make_pair(key, key));
}

TEST_F(ModuleBridge, WithoutLocationTextsTheDefaultAreaAndOperatorAreNamed) {
    VYNModule* module = VYNModule::instance();
    // Asked before the join and again after it, so a default returned early must not stick once
    // the client has its own location texts.
    EXPECT_EQ(module->GetLocalArea(), "BEIJING");
    EXPECT_EQ(module->GetLocalISP(), "DIANXIN");
    ASSERT_EQ(join(), SUCCESS);
    EXPECT_EQ(module->GetLocalArea(), "north");
    EXPECT_EQ(module->GetLocalISP(), "telco");
}

TEST(CommonRequestAnswers, TheInfoIsLoggedAsTextNullOrEmpty) {
    LogConf conf;
    conf.flags = LOG_TO_CALLBACK;
    conf.level = 9;
    conf.callback = &LineLog::collect;
    log_configure(conf);
    LineLog& lines = LineLog::instance();
    // A null pointer and an empty string both come with length 0 but must be logged differently,
    // so the length alone cannot decide the text.
    const struct {
        const char* info;
        int length;
        const char* shown;
    } cases[] = {{"{\"result\":0}", 12, "info \"{\"result\":0}\""},
                 {nullptr, 0, "info \"NULL\""},
                 {"", 0, "info \"EMPTY\""}};
    CommonRequestCallBack receiver;
    for (const auto& c : cases) {
        // Each case must find exactly one matching line, so lines from the case before are dropped
        // first.
        lines.clear();
        EXPECT_EQ(receiver.OnRequestResult(7, 1, 200, c.info, c.length), 0);
        EXPECT_EQ(lines.count(std::string("uiTransId 7 code 1 response result 200 ") + c.shown), 1u)
            << c.shown;
    }
    // The log configuration is global to the process, so it is shut down here and does not reach
    // into later tests.
    log_shutdown();
}

}  // namespace
}  // namespace clienttest
