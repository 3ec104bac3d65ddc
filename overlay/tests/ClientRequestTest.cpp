// Common requests of a joined client to its super node, and the node operations that need the
// overlay, through the super-node double.
#include <gtest/gtest.h>

#include <set>

#include "ClientScenarioSupport.h"
#include "FakeClock.h"
#include "node/JsonText.h"
#include "timer/VYNTimer.h"
#include "transaction/TransactionMgr.h"
#include "transaction/TransactionStarter.h"
#include "transaction/TransactionType.h"
#include "transaction/VYNParam.h"

namespace clienttest {
namespace {

constexpr int kJoin1 = SuperNodeDouble::kJoin1;

using Requests = ClientScenario;

SnAnswer answer_with(const std::string& json) {
    SnAnswer answer;
    answer.json = json;
    return answer;
}

// Only positive results are shifted: 5 becomes 1005, while -3 and 0 pass unchanged. The text
// handed to the callback is still the JSON as it was sent, with the unshifted number in it.
TEST_F(Requests, TheResultReachesTheCallbackRaisedBy1000WhenPositive) {
    ASSERT_EQ(join(), SUCCESS);
    RequestAnswers answers;
    const struct {
        const char* json;
        int result;
    } cases[] = {{R"({"result":5})", 1005}, {R"({"result":-3})", -3}, {R"({"result":0})", 0}};
    size_t n = 0;
    for (const auto& c : cases) {
        sn.Script(kJoin1, METHOD_COMMON_REQUEST, answer_with(c.json));
        unsigned id = 0;
        ASSERT_EQ(g_client.CommonRequest(1, "hello", 5, &answers, &id), SUCCESS);
        // `answers` keeps the earlier answers, so the wait is for a running total of 1, 2 and 3.
        // Waiting before the next Script() also makes sure that back() is the answer to this
        // request.
        ASSERT_TRUE(answers.wait(++n));
        const RequestAnswers::Answer got = answers.answers().back();
        EXPECT_EQ(got.id, id);
        EXPECT_EQ(got.type_or_count, 1);
        EXPECT_EQ(got.result, c.result);
        EXPECT_EQ(got.text, c.json);
    }
    const auto sent = sn.Select(request(kJoin1, METHOD_COMMON_REQUEST));
    // Copies of one request share its transaction id, so the set folds them together and three
    // requests leave three ids.
    std::set<uint32_t> ids;
    for (const SnDatagram& d : sent) ids.insert(d.transaction_id);
    EXPECT_EQ(ids.size(), 3u) << "each sent in copies, answered once";
    const VYNPMessage first = SuperNodeDouble::Decode(sent.front());
    EXPECT_EQ(first.attr41.number, 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first.attr41.data), first.attr41.length),
              "hello");
}

// Nothing is scripted for this request, so the double's answer has no JSON. The callback then gets
// the name of the code as its text. A null id pointer is accepted.
TEST_F(Requests, AnAnswerWithoutPayloadIsReportedAsNoData) {
    ASSERT_EQ(join(), SUCCESS);
    RequestAnswers answers;
    ASSERT_EQ(g_client.CommonRequest(2, "x", 1, &answers, nullptr), SUCCESS);
    ASSERT_TRUE(answers.wait());
    EXPECT_EQ(answers.answers()[0].result, NO_DATA);
    EXPECT_EQ(answers.answers()[0].text, "NO_DATA");
}

// The transaction timers on a clock that the test moves, from before the join on.
class TimedRequests : public Requests {
protected:
    // Set after the base has started the framework and before the test joins, so the join's own
    // transactions are timed by this clock too.
    void SetUp() override {
        Requests::SetUp();
        TransactionMgr::instance()->set_timer(&timer);
    }

    // The clock must stay declared before the timer, which takes its source when it is built. Both
    // outlive TearDown(), which gtest runs before the fixture is destroyed.
    VYNFramework::testing::FakeClock clock;
    VYNTimer timer{"Requests", clock.source()};
};

TEST_F(TimedRequests, ASilentSuperNodeGivesTimeOut) {
    ASSERT_EQ(join(), SUCCESS);
    SnAnswer silent_answer;
    silent_answer.silent = true;
    sn.Script(kJoin1, METHOD_COMMON_REQUEST, silent_answer);
    RequestAnswers answers;
    ASSERT_EQ(g_client.CommonRequest(1, "hello", 5, &answers, nullptr), SUCCESS);
    // The clock may move only once the request has reached the double; otherwise time could pass
    // before the request is under way.
    ASSERT_TRUE(sn.WaitFor(request(kJoin1, METHOD_COMMON_REQUEST)));
    // Each expiry arms the next interval on the worker; step until the 3000 ms are used up.
    for (int step = 0; step < 20 && answers.answers().empty(); ++step) {
        // The clock jumps 1000 ms a step, and the short real wait lets the worker arm the next
        // interval or report. The bound of 20 steps ends the test if no answer ever comes.
        clock.advance_ms(1000);
        timer.expire_due();
        log.wait_until([&] { return !answers.answers().empty(); }, 100);
    }
    // Exactly one report, however many intervals expired.
    ASSERT_EQ(answers.answers().size(), 1u);
    EXPECT_EQ(answers.answers()[0].result, TIMEOUT);
    EXPECT_EQ(answers.answers()[0].text, "TIMEOUT");
}

TEST_F(Requests, AMessageToASuperNodeTravelsAsEscapedJson) {
    ASSERT_EQ(join(), SUCCESS);
    sn.Script(kJoin1, METHOD_COMMON_REQUEST, answer_with(R"({"result":0,"data":"ok"})"));
    RequestAnswers answers;
    int message_id = 7;
    // Quotes and a backslash would break the JSON if they were pasted in unescaped.
    const std::string text = R"(say "hi" \ bye)";
    unsigned id = 0;
    // The "sn:" prefix sends the message to the super node as a common request of type 3. It is
    // stripped on the way: both the callback and "dst" show plain "bob".
    ASSERT_EQ(g_client.SendMsg("sn:bob", &message_id, text.c_str(), static_cast<int>(text.size()),
                               &answers, false, &id),
              SUCCESS);
    ASSERT_TRUE(answers.wait());
    const RequestAnswers::Answer got = answers.answers()[0];
    EXPECT_EQ(got.id, id);
    EXPECT_EQ(got.destination, "bob");
    EXPECT_EQ(got.type_or_count, 1);
    EXPECT_EQ(got.text, "ok");

    const VYNPMessage sent =
        SuperNodeDouble::Decode(sn.Select(request(kJoin1, METHOD_COMMON_REQUEST)).front());
    EXPECT_EQ(sent.attr41.number, 3u);
    JsonDoc doc = parse_json(reinterpret_cast<const char*>(sent.attr41.data), sent.attr41.length);
    ASSERT_TRUE(doc);
    std::string value;
    int number = 0;
    EXPECT_TRUE(json_string(doc.get(), "dst", &value) && value == "bob");
    EXPECT_TRUE(json_number(doc.get(), "msgid", &number) && number == 7);
    // Parsing undoes the escaping, so equality here shows that the text survived the trip
    // unchanged.
    EXPECT_TRUE(json_string(doc.get(), "msg", &value) && value == text);

    // A refused message is reported with no address and no data.
    sn.Script(kJoin1, METHOD_COMMON_REQUEST, answer_with(R"({"result":3})"));
    ASSERT_EQ(g_client.SendMsg("sn:bob", &message_id, "x", 1, &answers, false, nullptr), SUCCESS);
    // The first answer is still recorded, so the second one is awaited as a total of 2.
    ASSERT_TRUE(answers.wait(2));
    EXPECT_EQ(answers.answers()[1].type_or_count, 0);
}

TEST_F(Requests, ARequestWithoutASuperNodeToTalkThroughIsReported) {
    ASSERT_EQ(join(), SUCCESS);
    // Lets the probes of the login finish, so none is still running when the candidate list is
    // emptied.
    ASSERT_TRUE(settle());
    g_client.clear_cp_list();
    RequestAnswers answers;
    // The call itself succeeds; the lack of a super node reaches the caller only through the
    // callback, as NO_SN.
    ASSERT_EQ(g_client.CommonRequest(1, "x", 1, &answers, nullptr), SUCCESS);
    ASSERT_TRUE(answers.wait());
    EXPECT_EQ(answers.answers()[0].result, NO_SN);
}

TEST_F(Requests, ACancelNoticeNamesTheCancelledTransaction) {
    ASSERT_EQ(join(), SUCCESS);
    ASSERT_TRUE(settle());
    auto* param = new VYN_Param_Cancel();
    param->set_ip("127.0.0.1");
    param->set_port(sn.Port(kJoin1));
    // The id to cancel is plain data in the notice and comes out again in attribute 38. The notice
    // runs as a transaction of its own with its own id.
    param->set_cancel_transaction_id(0xfe001234u);
    ASSERT_NE(start_transaction(LOCAL_CANCEL_TRANSACTION, param), 0u);
    ASSERT_TRUE(sn.WaitFor(request(kJoin1, METHOD_CANCEL)));
    const VYNPMessage sent =
        SuperNodeDouble::Decode(sn.Select(request(kJoin1, METHOD_CANCEL)).front());
    EXPECT_EQ(sent.attr38.value, 0xfe001234u);
    // settle() waits for a transaction count of zero, so it holds only once the notice has ended
    // as well.
    EXPECT_TRUE(settle()) << "the answer ends it";
}

// There is no join here, so these refusals come from the arguments alone. They are returned
// directly and not through the callback.
TEST_F(Requests, ArgumentsAreChecked) {
    RequestAnswers answers;
    const std::string big(1401, 'x');
    EXPECT_EQ(g_client.CommonRequest(1, nullptr, 1, &answers, nullptr), INVALID_PARAM);
    EXPECT_EQ(g_client.CommonRequest(1, "x", 0, &answers, nullptr), INVALID_PARAM);
    EXPECT_EQ(g_client.CommonRequest(1, big.c_str(), 1401, &answers, nullptr), INVALID_PARAM);
    EXPECT_EQ(g_client.CommonRequest(1, "x", 1, nullptr, nullptr), INVALID_PARAM);
    // Type 3 carries a message and needs its "msgid"; destination and text alone are refused.
    const std::string no_id = R"({"dst":"bob","msg":"hi"})";
    EXPECT_EQ(
        g_client.CommonRequest(3, no_id.c_str(), static_cast<int>(no_id.size()), &answers, nullptr),
        INVALID_PARAM);
}

// The framework is started but has not joined. The empty lookup list at the end shows that
// GetValue is refused before it reaches the service hooks.
TEST_F(Requests, OverlayOperationsNeedAConnectedNode) {
    int message_id = 1;
    unsigned id = 0;
    EXPECT_EQ(g_client.SetValue("k", "v", 1, nullptr, false, &id), INVALID_STATE);
    EXPECT_EQ(g_client.GetValue("k", nullptr, &id, nullptr, 0), INVALID_STATE);
    EXPECT_EQ(g_client.SendMsg("sn:bob", &message_id, "x", 1, nullptr, false, &id), INVALID_STATE);
    EXPECT_EQ(g_client.SendMsgToAddress("bob", "127.0.0.1", 5000, &message_id, "x", 1, nullptr,
                                        false, &id),
              INVALID_STATE);
    EXPECT_TRUE(hooks.lookups().empty());
}

TEST_F(Requests, ALookupCarriesTheKeyAsJsonAndAServiceKeyTheStrategy) {
    ASSERT_EQ(join(), SUCCESS);
    unsigned id = 0;
    ASSERT_EQ(g_client.GetValue(R"(we"ird)", nullptr, &id, nullptr, 0), SUCCESS);
    ASSERT_EQ(g_client.GetValue("UCService", nullptr, &id, nullptr, 0), SUCCESS);
    const std::string given = R"({"key":"UCService","strategy":"domain:1:x"})";
    ASSERT_EQ(
        g_client.GetValue("UCService", nullptr, &id, given.c_str(), static_cast<int>(given.size())),
        SUCCESS);
    // Read without waiting: the hook has recorded each lookup by the time GetValue returns.
    const auto lookups = hooks.lookups();
    ASSERT_EQ(lookups.size(), 3u);
    EXPECT_EQ(lookups[0].second, R"({"key":"we\"ird"})");
    // The login answer names the domain "north" without a mapped form and the ISP with one, so the
    // strategy takes "north" and "telco-m".
    EXPECT_EQ(lookups[1].second,
              R"({"key":"UCService","strategy":"domain:1:north,isp:1:telco-m"})");
    // The domain entry given by the caller is kept, and only the ISP is added.
    EXPECT_EQ(lookups[2].second, R"({"key":"UCService","strategy":"domain:1:x,isp:1:telco-m"})");
}

}  // namespace
}  // namespace clienttest
