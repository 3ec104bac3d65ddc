// Transaction parameters: retransmission schedules, the common-request payload and ownership.
#include <gtest/gtest.h>

#include <vector>

#include "EngineTestSupport.h"
#include "transaction/LObject.h"
#include "transaction/VYNParam.h"

using namespace VYNFramework;
using enginetest::TestNode;

namespace {

class Params : public ::testing::Test {
protected:
    // A parameter reads the node's timer mode and id when it is constructed, so the node must be
    // installed before a test creates one.
    Params() { LocalNode::install(&node); }
    // The node is uninstalled while the member still exists. Releasing the manager keeps the
    // global time-out set by one test from reaching the next.
    ~Params() override {
        LocalNode::install(nullptr);
        TransactionMgr::release();
    }
    TestNode node;
};

// The constructor has already built a schedule for the node's mode; this call replaces it.
std::vector<int32_t> step(int32_t timeout) {
    VYN_Param p;
    p.build_step_schedule(timeout);
    return p.get_schedule();
}

std::vector<int32_t> average(int32_t timeout) {
    VYN_Param p;
    p.build_average_schedule(timeout);
    return p.get_schedule();
}

}  // namespace

// Steps double from 500 up to 4000 and are added while their sum is below the time-out. For 10000
// the sum after four steps is 7500, so a fifth is added and ends at 11500, which also covers
// 11000. For 120000, three steps give 3500 and thirty of 4000 follow, 33 in all. The average
// schedule has one entry for each full second, so 10500 gives 10 and 999 gives none.
TEST_F(Params, StepAndAverageSchedules) {
    using V = std::vector<int32_t>;
    EXPECT_EQ(step(10000), (V{500, 1000, 2000, 4000, 4000}));
    EXPECT_EQ(step(11000), (V{500, 1000, 2000, 4000, 4000}));
    EXPECT_EQ(step(3000), (V{500, 1000, 2000}));
    EXPECT_EQ(step(1), V{500});
    EXPECT_EQ(step(500), V{500});
    EXPECT_TRUE(step(0).empty());
    EXPECT_TRUE(step(-5).empty());
    const V long_step = step(120000);
    ASSERT_EQ(long_step.size(), 33u);
    EXPECT_EQ(V(long_step.begin(), long_step.begin() + 4), (V{500, 1000, 2000, 4000}));
    for (int32_t entry : long_step) EXPECT_TRUE(entry > 0 && entry <= 4000);

    EXPECT_EQ(average(10000), V(10, 1000));
    EXPECT_EQ(average(10500), V(10, 1000));
    EXPECT_TRUE(average(999).empty());
}

TEST_F(Params, NewParametersFollowTheTimeoutAndTheNodesTimerMode) {
    node.timer_mode = STEP;
    // Built before the change below, to show that a new global time-out affects later parameters
    // only.
    VYN_Param before;
    ASSERT_EQ(TransactionMgr::instance()->set_global_transaction_timeout(11000), SUCCESS);
    VYN_Param step_param;
    node.timer_mode = AVERAGE;
    VYN_Param average_param;

    EXPECT_EQ(before.get_timeout(), 10000) << "an existing parameter keeps its time-out";
    EXPECT_EQ(step_param.get_timeout(), 11000);
    EXPECT_EQ(step_param.get_schedule(), (std::vector<int32_t>{500, 1000, 2000, 4000, 4000}));
    // 11000 ms gives eleven entries, so valid indexes run from 0 to 10 and others return -1.
    EXPECT_EQ(average_param.get_schedule(), std::vector<int32_t>(11, 1000));
    EXPECT_EQ(average_param.get_interval(10), 1000);
    EXPECT_EQ(average_param.get_interval(11), -1);
    EXPECT_EQ(average_param.get_interval(-1), -1);

    EXPECT_EQ(step_param.get_transport(), UDP);
    EXPECT_EQ(step_param.get_reauth_retry(), 1);
    EXPECT_EQ(step_param.get_node_id()[19], 19) << "the local node id is copied";
    EXPECT_EQ(step_param.get_node_id()[20], 0);
}

TEST_F(Params, CommonRequestPayloadBounds) {
    VYN_Param_Common_Request p;
    EXPECT_EQ(p.get_message_id(), -1);
    // One byte above the limit is really there, so the refusal is about the length alone.
    std::vector<unsigned char> data(1401, 'd');
    EXPECT_EQ(p.set_payload(data.data(), 1401), INVALID_PARAM);
    EXPECT_EQ(p.set_payload(data.data(), 0), INVALID_PARAM);
    EXPECT_EQ(p.set_payload(nullptr, 5), INVALID_PARAM);
    EXPECT_EQ(p.get_payload_length(), 0) << "refusals leave the payload";
    ASSERT_EQ(p.set_payload(data.data(), 1400), SUCCESS);

    std::vector<unsigned char> out(1400);
    // The capacity goes in as the room available and comes back as the number of bytes stored.
    int32_t capacity = 1399;
    EXPECT_EQ(p.get_payload(out.data(), &capacity), INVALID_PARAM);
    capacity = 1400;
    EXPECT_EQ(p.get_payload(out.data(), &capacity), SUCCESS);
    EXPECT_EQ(capacity, 1400);
    EXPECT_EQ(out[1399], 'd');

    VYN_Param_Common_Request empty;
    capacity = 10;
    EXPECT_EQ(empty.get_payload(out.data(), &capacity), SUCCESS);
    EXPECT_EQ(capacity, 0);
    // A capacity of 0 is refused even when there is no payload to copy.
    capacity = 0;
    EXPECT_EQ(empty.get_payload(out.data(), &capacity), INVALID_PARAM);
}

namespace {

// Rises and falls with each CountedParam, so a leak leaves it above 0 and a double delete takes it
// below.
int g_live_params = 0;
struct CountedParam : VYN_Param {
    CountedParam() { ++g_live_params; }
    ~CountedParam() override { --g_live_params; }
};

// Reports its own destruction through a flag that belongs to the test and must outlive it.
struct CountedCallback : ISetValueCallBack {
    bool* deleted;
    explicit CountedCallback(bool* flag) : deleted(flag) {}
    ~CountedCallback() override { *deleted = true; }
    int OnSetValueResponse(const char*, PeerAddress*, int, bool, unsigned, bool*) override {
        return 0;
    }
};

}  // namespace

TEST_F(Params, OwnedObjectsGoWithTheirParameter) {
    {
        auto* lookup = new VYN_Param_Lookup();
        lookup->set_object(new LObject());
        lookup->set_next_param(new CountedParam());
        EXPECT_EQ(g_live_params, 1);
        // Deleted through the base type, which works because the base destructor is virtual; the
        // follow-up must go as well.
        delete static_cast<VYN_Param*>(lookup);
    }
    EXPECT_EQ(g_live_params, 0) << "the follow-up parameter is deleted with the lookup";

    VYN_Param_Lookup first;
    first.set_next_param(new CountedParam());
    first.set_object(new LObject());
    VYN_Param_Lookup second;
    // Taking hands over ownership and clears the first lookup. If its pointer stayed, both
    // destructors would delete the same object.
    second.set_next_param(first.take_next_param());
    second.set_object(first.take_object());
    EXPECT_EQ(first.get_next_param(), nullptr);
    EXPECT_EQ(first.get_object(), nullptr);
    EXPECT_EQ(g_live_params, 1);

    bool deleted = false;
    // Lives on the stack, so a parameter that deleted its callback would free memory that was not
    // allocated with new.
    CountedCallback callback(&deleted);
    {
        VYN_Param_Publish publish;
        publish.set_callback(&callback);
    }
    EXPECT_FALSE(deleted) << "callbacks are not owned";
}
