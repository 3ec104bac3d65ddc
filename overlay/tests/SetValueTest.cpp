// Publishing a value through Local_Set_Value against the super-node double.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "ClientScenarioSupport.h"
#include "transaction/LObject.h"
#include "transaction/Transaction.h"
#include "transaction/TransactionFactory.h"
#include "transaction/TransactionStarter.h"
#include "transaction/TransactionType.h"
#include "transaction/VYNParam.h"

namespace clienttest {
namespace {

// Publishes a fixed binary value toward one node of the super-node double and checks what the
// publish callback hears. The answers are built by a helper that sets the status, response id, end
// flag and continue flag, since these decide whether the transaction reports, waits, moves on or
// stops. The callback collects its calls under a lock, and the tests wait for a number of them
// before reading. The counter of table clears shows whether the publish table was kept, as after a
// success or a redirect, or emptied, as after a failure. The last test needs no node and looks
// only at the receiving transaction kinds.
constexpr int kJoin1 = SuperNodeDouble::kJoin1;
constexpr int kJoin2 = SuperNodeDouble::kJoin2;
// A compressed value: binary, with zero bytes inside.
const std::string kBlob("\x01\x00\x7f\x00zz\xff", 7);

// Keeps an owned copy of each callback, so tests can compare them after the transaction is gone.
// The proceed flag is left as it came in.
class SetAnswers : public ISetValueCallBack {
public:
    struct Call {
        std::string key;
        std::string node_name;
        std::string ip;
        int count = 0;
        bool last = false;
        unsigned id = 0;
    };
    int OnSetValueResponse(const char* key, PeerAddress* peer, int count, bool last,
                           unsigned transaction_id, bool* proceed) override {
        (void)proceed;
        Call call;
        call.key = key;
        // Without a peer the node name and ip stay empty.
        if (peer != nullptr) {
            call.node_name.assign(peer->name.name,
                                  strnlen(peer->name.name, sizeof peer->name.name));
            call.ip = peer->address.udp_ip;
        }
        call.count = count;
        call.last = last;
        call.id = transaction_id;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(call);
        m_changed.notify_all();
        return 0;
    }
    // Waits for a total since the start, at least n, for up to 8 seconds. Tests that want one call
    // only still compare the size.
    bool wait(size_t n) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(8),
                                  [&] { return m_calls.size() >= n; });
    }
    std::vector<Call> calls() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Call> m_calls;
};

// Answers with the stored node list, a response id and the end flag as given.
SnAnswer stored(int status, bool with_id, uint32_t id, bool last, bool proceed = false) {
    SnAnswer answer;
    answer.status = status;
    // Captures by value because the function object is stored in the answer and used after this
    // helper has returned.
    answer.fill = [=](const VYNPMessage&, VYNPMessage& out) {
        // The response id is what marks a repeated answer, so two answers with the same id count
        // as one.
        if (with_id) {
            out.attr38.present = true;
            out.attr38.value = id;
        }
        out.attr39.present = true;
        out.attr39.last_response = last ? 1 : 0;
        out.attr39.continue_flag = proceed ? 1 : 0;
        if (status == 200) {
            // Copies the peer info already present in the outgoing message, so the answering node
            // lists itself as the one that stored the value. Other statuses carry no node list.
            peerinfo node = out.peer_info;
            out.attr8.present = true;
            out.attr8.peers.push_back(node);
        }
    };
    return answer;
}

class SetValue : public ClientScenario {
protected:
    // Starts a publish of "alice" toward `node`; its id.
    unsigned publish(int node, int32_t timeout_ms = 0) {
        auto* object = new LObject();
        object->key = "alice";
        object->resource.present = true;
        object->resource.name.present = true;
        // Copies 6 bytes to include the terminating zero, while the length below counts the 5
        // characters only.
        std::memcpy(object->resource.name.text, "alice", 6);
        object->resource.name.length = 5;
        object->resource.sub25.present = true;
        // Uses the size of the string and not a terminator: the value has zero bytes at its second
        // and fourth place, and would be cut to one byte otherwise.
        std::memcpy(object->resource.sub25.text, kBlob.data(), kBlob.size());
        object->resource.sub25.length = static_cast<int32_t>(kBlob.size());
        auto* param = new VYN_Param_Publish();
        param->set_object(object);
        param->set_callback(&answers);
        param->set_ip(SuperNodeDouble::Ip());
        param->set_port(sn.Port(node));
        // 0 leaves the parameter object's own schedule in place; a short time is for tests that
        // wait for the timeout.
        if (timeout_ms > 0) param->build_step_schedule(timeout_ms);
        return start_transaction(LOCAL_SET_VALUE, param);
    }
    SetAnswers answers;
};

// The success path. The value is compared twice, in the decoded request and in what the double
// stored, so a cut at a zero byte would show at either end. A successful publish must not clear
// the table.
TEST_F(SetValue, TheStoredNodeIsReportedAndTheBinaryValueTravelsWhole) {
    ASSERT_EQ(join(), SUCCESS);
    ASSERT_TRUE(settle());
    sn.Script(kJoin1, METHOD_PUBLISH_OBJECT, stored(200, true, 1, true));
    const unsigned id = publish(kJoin1);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(answers.wait(1));
    const auto calls = answers.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].key, "alice");
    EXPECT_EQ(calls[0].count, 1);
    EXPECT_TRUE(calls[0].last);
    EXPECT_EQ(calls[0].id, id);
    EXPECT_EQ(calls[0].ip, SuperNodeDouble::Ip());
    const auto sent = sn.Select(request(kJoin1, METHOD_PUBLISH_OBJECT));
    ASSERT_FALSE(sent.empty());
    const VYNPMessage request = SuperNodeDouble::Decode(sent.front());
    ASSERT_EQ(request.resources.size(), 1u);
    const resourceobject& got = request.resources.front();
    EXPECT_EQ(std::string(got.sub25.text, static_cast<size_t>(got.sub25.length)), kBlob);
    EXPECT_EQ(hooks.table_clears.load(), 0);
    std::string kept;
    ASSERT_TRUE(sn.StoredValue("alice", &kept));
    EXPECT_EQ(kept, kBlob);
}

// An error status with the end flag finishes the publish at once: one final call with count 0
// under the original id, followed by a clear of the publish table.
TEST_F(SetValue, AnErrorStatusWithTheEndFlagReportsFailureAndClearsTheTable) {
    ASSERT_EQ(join(), SUCCESS);
    ASSERT_TRUE(settle());
    sn.Script(kJoin1, METHOD_PUBLISH_OBJECT, stored(404, true, 1, true));
    const unsigned id = publish(kJoin1);
    ASSERT_TRUE(answers.wait(1));
    const auto calls = answers.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].count, 0);
    EXPECT_TRUE(calls[0].last);
    EXPECT_EQ(calls[0].id, id);
    EXPECT_TRUE(log.wait_for("Fatal error,response code:404"));
    // The table is emptied right after the callback returns.
    EXPECT_TRUE(log.wait_until([&] { return hooks.table_clears.load() >= 1; }));
}

// The redirect is not final and asks to go on, so the caller hears nothing until the second node
// answers. That answer is reported under the id from the first start, and the table stays, because
// the publish is still going on while it moves.
TEST_F(SetValue, ARedirectMovesUnderTheOriginalIdAndKeepsThePublishTable) {
    ASSERT_EQ(join(), SUCCESS);
    ASSERT_TRUE(settle());
    // Status 302 with the end flag off and the continue flag on; the next hop is added afterwards.
    SnAnswer redirect = stored(302, true, 1, false, true);
    redirect.next_hops = {kJoin2};
    sn.Script(kJoin1, METHOD_PUBLISH_OBJECT, redirect);
    sn.Script(kJoin2, METHOD_PUBLISH_OBJECT, stored(200, true, 1, true));
    const unsigned id = publish(kJoin1);
    ASSERT_TRUE(answers.wait(1));
    const auto calls = answers.calls();
    ASSERT_EQ(calls.size(), 1u) << "the redirect waits for the end, it is not reported";
    EXPECT_EQ(calls[0].count, 1);
    EXPECT_TRUE(calls[0].last);
    EXPECT_EQ(calls[0].id, id);
    EXPECT_GT(count(request(kJoin2, METHOD_PUBLISH_OBJECT)), 0u);
    EXPECT_EQ(hooks.table_clears.load(), 0);
}

// Each answer sends the publish back to the same node. The limit of 8 redirects ends this in a
// single final failure, and only then is the table cleared.
TEST_F(SetValue, ASuperNodeRedirectingToItselfEndsInOneFailureAfterTheCap) {
    ASSERT_EQ(join(), SUCCESS);
    ASSERT_TRUE(settle());
    SnAnswer to_itself = stored(302, true, 1, false, true);
    to_itself.next_hops = {kJoin1};
    sn.Script(kJoin1, METHOD_PUBLISH_OBJECT, to_itself);
    ASSERT_NE(publish(kJoin1), 0u);
    ASSERT_TRUE(answers.wait(1));
    // Waits for the replacements as well, so a second report from one of them would be counted
    // below.
    ASSERT_TRUE(
        log.wait_until([] { return TransactionMgr::instance()->transaction_count() == 0; }));
    const auto calls = answers.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].count, 0);
    EXPECT_TRUE(calls[0].last);
    EXPECT_EQ(log.count("Redirected 8 times,will not follow another"), 1u);
    EXPECT_TRUE(log.wait_until([&] { return hooks.table_clears.load() >= 1; }));
}

// The first node never answers and the schedule is cut to 300 ms. Whatever follows the timeout,
// the caller must get exactly one final call under the id it was given; the count is left
// unchecked.
TEST_F(SetValue, ASilentSuperNodeEndsInOneReportUnderTheOriginalId) {
    ASSERT_EQ(join(), SUCCESS);
    ASSERT_TRUE(settle());
    sn.Script(kJoin1, METHOD_PUBLISH_OBJECT, silent());
    sn.Script(kJoin2, METHOD_PUBLISH_OBJECT, stored(200, true, 1, true));
    const unsigned id = publish(kJoin1, 300);
    ASSERT_TRUE(answers.wait(1));
    ASSERT_TRUE(
        log.wait_until([] { return TransactionMgr::instance()->transaction_count() == 0; }));
    const auto calls = answers.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].last);
    EXPECT_EQ(calls[0].id, id);
}

// Two copies of one answer share response id 1, so the second is ignored and the callback runs
// once. The end flag is off, which is why the transaction keeps waiting after the first copy.
TEST_F(SetValue, ARepeatedResponseIdIsIgnored) {
    ASSERT_EQ(join(), SUCCESS);
    ASSERT_TRUE(settle());
    SnAnswer twice = stored(200, true, 1, false, true);
    twice.copies = 2;
    sn.Script(kJoin1, METHOD_PUBLISH_OBJECT, twice);
    publish(kJoin1);
    ASSERT_TRUE(log.wait_for("ResponseACK with id 1 re-transmitted,ignore"));
    EXPECT_TRUE(log.wait_for("Waiting for later response,won't stop transaction"));
    EXPECT_EQ(answers.calls().size(), 1u);
}

// The factory must know both receiving kinds and give them a name and a remote origin, but running
// them or passing a null response returns 0.
TEST(ValueKinds, TheReceivingSidesAreMadeButDoNothing) {
    // The first pair is spelled out so that the list gets its element type from it; the second can
    // then be written in plain braces.
    for (const auto& [type, name] :
         {std::pair<int32_t, const char*>{REMOTE_SET_VALUE, "Remote_Set_Value"},
          {REMOTE_GET_VALUE, "Remote_Get_Value"}}) {
        std::unique_ptr<Transaction> made(TransactionFactory::make(type));
        ASSERT_NE(made, nullptr) << name;
        EXPECT_EQ(made->get_name(), name);
        EXPECT_EQ(made->get_origin(), Transaction::ORIGIN_REMOTE);
        EXPECT_EQ(made->excute(), 0);
        EXPECT_EQ(made->on_response_ack(nullptr), 0);
    }
}

}  // namespace
}  // namespace clienttest
