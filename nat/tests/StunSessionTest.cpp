// STUN sessions and client transactions: two sessions wired through on_send_msg on a manual clock.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "ManualHeapClock.h"
#include "StunFixture.h"
#include "nat/p2p/pjnath/nat_errno.h"
#include "nat/p2p/pjnath/stun_session.h"
#include "pj/init.h"
#include "pj/pool.h"
#include "pj/timer.h"

namespace {

// The time is in milliseconds since kStart. The bytes are a copy, since the session's buffer need
// not outlive the send callback.
struct Sent {
    long long at;
    std::vector<pj_uint8_t> bytes;
};

// One side of the pair: what it sent, what completed, how it answers requests.
struct Side {
    // Callbacks find their Side through this pointer, so it must be set before the session sends
    // or receives anything.
    stun_session* sess = nullptr;
    std::vector<Sent> sent;
    std::vector<pj_status_t> completions;
    std::vector<long long> completed_at;
    int rx_requests = 0;
    unsigned answer_code = 0;  // 0: success
    // Passed as the cache flag when answering, so a repeated request can be served without calling
    // the handler again.
    bool cache = true;
};

// Nothing is delivered by itself: sending only records a packet, and a test hands it to the other
// side with Feed. A lost packet is simply one that is not fed, and time moves only when a test
// advances the clock.
class StunSessionTest : public StunFixture {
protected:
    // The sessions come last, because they take the configuration, and that needs the timer heap
    // and the pool factory.
    void SetUp() override {
        StunFixture::SetUp();
        ASSERT_EQ(pj_timer_heap_create(pool_, 1000, &heap_), PJ_SUCCESS);
        clock_.attach(heap_);
        stun_config_init(&cfg_, cp_.factory, 0, nullptr, heap_, PJ_FALSE);
        pj_sockaddr_in_init2(&client_addr_, "127.0.0.1", 4000);
        pj_sockaddr_in_init2(&server_addr_, "127.0.0.1", 3478);
        client_.sess = Make(&client_, true);
        server_.sess = Make(&server_, true);
    }
    // Sessions have timers in the heap, so they go before it. The one pool that may remain is the
    // fixture's own pool_, and counting has to happen before the base class releases that.
    void TearDown() override {
        stun_session_destroy(client_.sess);
        if (server_.sess != nullptr) stun_session_destroy(server_.sess);
        pj_timer_heap_destroy(heap_);
        EXPECT_EQ(pj_pool_factory_count(cp_.factory), 1u) << "a pool outlived its session";
        StunFixture::TearDown();
    }

    stun_session* Make(Side* side, bool with_request_handler) {
        stun_session_cb cb{};
        cb.on_send_msg = &OnSend;
        cb.on_request_complete = &OnComplete;
        // Without this callback the session has to answer requests on its own, which one test
        // relies on.
        if (with_request_handler) cb.on_rx_request = &OnRequest;
        stun_session* sess = nullptr;
        EXPECT_EQ(stun_session_create(&cfg_, nullptr, &cb, PJ_FALSE, &sess), PJ_SUCCESS);
        stun_session_set_user_data(sess, this);
        sides_.push_back(side);
        return sess;
    }

    // The search is by session pointer, so a Side whose session was replaced is found under its
    // new session.
    Side* SideOf(stun_session* sess) {
        for (Side* s : sides_)
            if (s->sess == sess) return s;
        return nullptr;
    }

    static pj_status_t OnSend(stun_session* sess, const void* pkt, pj_size_t len, const void*,
                              unsigned, void*) {
        auto* self = static_cast<StunSessionTest*>(stun_session_get_user_data(sess));
        const auto* p = static_cast<const pj_uint8_t*>(pkt);
        // The packet is copied and reported as sent. Subtracting kStart makes a request sent at
        // the start of a test appear at time 0.
        self->SideOf(sess)->sent.push_back({self->clock_.now() - kStart, {p, p + len}});
        return PJ_SUCCESS;
    }
    static void OnComplete(stun_session* sess, pj_status_t status, stun_tx_data*,
                           const stun_message*, const void*, unsigned) {
        auto* self = static_cast<StunSessionTest*>(stun_session_get_user_data(sess));
        Side* side = self->SideOf(sess);
        side->completions.push_back(status);
        side->completed_at.push_back(self->clock_.now() - kStart);
    }
    static pj_status_t OnRequest(stun_session* sess, const pj_uint8_t*, unsigned,
                                 const stun_message* msg, const void* src, unsigned src_len,
                                 void*) {
        auto* self = static_cast<StunSessionTest*>(stun_session_get_user_data(sess));
        Side* side = self->SideOf(sess);
        ++side->rx_requests;
        stun_tx_data* tdata = nullptr;
        // A code of 0 builds a success response, other values an error response with that code.
        // The answer goes back to the address the request was fed with.
        pj_status_t status = stun_session_create_res(sess, msg, side->answer_code, nullptr, &tdata);
        if (status != PJ_SUCCESS) return status;
        return stun_session_send_msg(sess, side->cache, src, src_len, tdata, 2000, nullptr);
    }

    // The budget is the time in milliseconds from which the session derives its retransmissions.
    // The returned pointer is for forcing a retransmission while the request is still pending.
    stun_tx_data* SendBinding(unsigned budget) {
        stun_tx_data* tdata = nullptr;
        EXPECT_EQ(stun_session_create_req(client_.sess, STUN_BINDING_REQUEST, STUN_MAGIC, nullptr,
                                          &tdata),
                  PJ_SUCCESS);
        EXPECT_EQ(stun_session_send_msg(client_.sess, PJ_FALSE, &server_addr_, sizeof server_addr_,
                                        tdata, budget, nullptr),
                  PJ_SUCCESS);
        return tdata;
    }

    // The address is only what the receiver is told about the sender; no socket is involved.
    pj_status_t Feed(Side& to, const std::vector<pj_uint8_t>& pkt, const pj_sockaddr_in& from) {
        return stun_session_on_rx_pkt(to.sess, pkt.data(), pkt.size(), STUN_IS_DATAGRAM, nullptr,
                                      &from, sizeof from, nullptr);
    }

    static std::vector<long long> Times(const Side& side) {
        std::vector<long long> t;
        for (const Sent& s : side.sent) t.push_back(s.at);
        return t;
    }

    static constexpr long long kStart = 1000000;
    pj_timer_heap_t* heap_ = nullptr;
    ManualHeapClock clock_;
    stun_config cfg_{};
    pj_sockaddr_in client_addr_{}, server_addr_{};
    Side client_, server_;
    std::vector<Side*> sides_;
};

// The times count from the moment the request is sent, not from kStart.
struct Schedule {
    unsigned budget;
    std::vector<long long> sends;
    long long timeout;
};

// The gaps are 100, 200, 400, 600, 800, 1600, 3200, 6400 and 12800 ms. The last one is a wait
// without a send at its end: 1300 + 800 = 2100 for the small budget, 13300 + 12800 = 26100 for the
// large one.
TEST_F(StunSessionTest, SilentServerSeesTheScheduleOfTheBudgetThenTimeOut) {
    const Schedule kCases[] = {
        {2000, {0, 100, 300, 700, 1300}, 2100},
        {30000, {0, 100, 300, 700, 1300, 2100, 3700, 6900, 13300}, 26100},
    };
    for (const Schedule& c : kCases) {
        SCOPED_TRACE(c.budget);
        client_.sent.clear();
        client_.completions.clear();
        client_.completed_at.clear();
        const long long begin = clock_.now();
        SendBinding(c.budget);
        // Stopping one millisecond short and then stepping over it pins the timeout to the exact
        // millisecond.
        clock_.advance(c.timeout - 1);
        EXPECT_TRUE(client_.completions.empty());
        clock_.advance(1);
        std::vector<long long> sends;
        // Recorded times are relative to kStart, but the second case begins at 2100 + 60000 =
        // 62100, so its start has to be subtracted.
        for (long long t : Times(client_)) sends.push_back(t - (begin - kStart));
        EXPECT_EQ(sends, c.sends);
        ASSERT_EQ(client_.completions, std::vector<pj_status_t>{PJNATH_ESTUNTIMEDOUT});
        EXPECT_EQ(client_.completed_at[0] - (begin - kStart), c.timeout);
        EXPECT_EQ(stun_session_pending_count(client_.sess), 0u);
        // This runs the timers that linger after a completed request, so that they do not fire
        // during the next case.
        clock_.advance(60000);
    }
}

TEST_F(StunSessionTest, ForcedRetransmissionAfterTheBudgetTimesOutAfterTheFinalWait) {
    stun_tx_data* tdata = SendBinding(2000);
    clock_.advance_to(kStart + 1500);
    // At 1500 the fifth send, at 1300, has gone out and the session is in its final wait, which
    // would end at 2100.
    ASSERT_EQ(client_.sent.size(), 5u);
    EXPECT_EQ(stun_session_retransmit_req(client_.sess, tdata), PJ_SUCCESS);
    EXPECT_EQ(Times(client_).back(), 1500);
    clock_.advance_to(kStart + 3099);
    EXPECT_TRUE(client_.completions.empty());
    // The forced send replaces that wait with a new one of 1600 ms, the next gap of the schedule:
    // 1500 + 1600 = 3100. It ends in the timeout and not in another send.
    clock_.advance_to(kStart + 3100);
    EXPECT_EQ(client_.completed_at, std::vector<long long>{3100});
    EXPECT_EQ(client_.sent.size(), 6u);
}

TEST_F(StunSessionTest, AnswerCompletesOnceAndReleasesTheRequest) {
    SendBinding(2000);
    ASSERT_EQ(Feed(server_, client_.sent[0].bytes, client_addr_), PJ_SUCCESS);
    ASSERT_EQ(server_.sent.size(), 1u);
    EXPECT_EQ(Feed(client_, server_.sent[0].bytes, server_addr_), PJ_SUCCESS);
    EXPECT_EQ(client_.completions, std::vector<pj_status_t>{PJ_SUCCESS});
    EXPECT_EQ(stun_session_pending_count(client_.sess), 0u);
    // A duplicate of the answer finds no transaction any more.
    EXPECT_EQ(Feed(client_, server_.sent[0].bytes, server_addr_), -1);
    clock_.advance(5000);
    // A retransmission timer left running would have added sends during these 5 seconds.
    EXPECT_EQ(client_.sent.size(), 1u);
    EXPECT_EQ(client_.completions.size(), 1u);
}

TEST_F(StunSessionTest, ErrorAnswersCompleteWithTheirCodeButProvisionalOnesOnlyStopRetransmission) {
    server_.answer_code = 437;
    SendBinding(2000);
    Feed(server_, client_.sent[0].bytes, client_addr_);
    Feed(client_, server_.sent.back().bytes, server_addr_);
    // The completion status is 370000 plus the code of the answer, the same mapping the decoder
    // uses.
    EXPECT_EQ(client_.completions, std::vector<pj_status_t>{370437});

    server_.answer_code = 180;
    // Clearing makes index 0 the new request. Its transaction id is new as well, so the server
    // does not reply with the cached 437.
    client_.sent.clear();
    SendBinding(2000);
    Feed(server_, client_.sent[0].bytes, client_addr_);
    Feed(client_, server_.sent.back().bytes, server_addr_);
    clock_.advance(30000);
    // With the answer 180 the request neither repeats nor times out in 30 seconds. The one
    // completion is still that of the 437 before it.
    EXPECT_EQ(client_.sent.size(), 1u);
    EXPECT_EQ(client_.completions.size(), 1u);
}

TEST_F(StunSessionTest, RetransmittedRequestGetsTheCachedAnswerUntilTheCacheTimeRunsOut) {
    SendBinding(2000);
    // A copy is needed, because the client's own retransmissions are appended to the list while
    // the clock advances and may move its elements.
    const std::vector<pj_uint8_t> request = client_.sent[0].bytes;
    Feed(server_, request, client_addr_);
    // The cached answer lives for 10000 ms: at 9999 it is still sent, byte for byte the same, and
    // one millisecond later it is gone.
    clock_.advance(9999);
    Feed(server_, request, client_addr_);
    EXPECT_EQ(server_.rx_requests, 1);
    ASSERT_EQ(server_.sent.size(), 2u);
    EXPECT_EQ(server_.sent[0].bytes, server_.sent[1].bytes);
    EXPECT_EQ(stun_session_cached_count(server_.sess), 1u);
    clock_.advance(1);
    EXPECT_EQ(stun_session_cached_count(server_.sess), 0u);
    // The same bytes now count as a new request, so the handler runs a second time.
    Feed(server_, request, client_addr_);
    EXPECT_EQ(server_.rx_requests, 2);
}

TEST_F(StunSessionTest, ResponseCacheKeepsTheNewestHundred) {
    std::vector<std::vector<pj_uint8_t>> requests;
    // The clock stands still in this loop, so entries leave the cache through its size and not
    // through age.
    for (int i = 0; i < 150; ++i) {
        SendBinding(2000);
        requests.push_back(client_.sent.back().bytes);
        Feed(server_, requests.back(), client_addr_);
    }
    EXPECT_EQ(stun_session_cached_count(server_.sess), STUN_RES_CACHE_MAX);
    // Of requests 0 to 149 the cache keeps 50 to 149, which makes 49 the newest one dropped.
    // Handling it again gives 150 + 1 = 151 calls, and the last request adds none.
    Feed(server_, requests[49], client_addr_);   // dropped from the cache: handled again
    Feed(server_, requests[149], client_addr_);  // still cached
    EXPECT_EQ(server_.rx_requests, 151);
}

TEST_F(StunSessionTest, ResponseToAnUnknownTransactionFailsTheReceive) {
    stun_session* other = nullptr;
    Side other_side;
    other = Make(&other_side, true);
    // The assignment has to precede the send, as the send callback looks up the Side by its
    // session.
    other_side.sess = other;
    stun_tx_data* tdata = nullptr;
    ASSERT_EQ(stun_session_create_req(other, STUN_BINDING_REQUEST, STUN_MAGIC, nullptr, &tdata),
              PJ_SUCCESS);
    stun_session_send_msg(other, PJ_FALSE, &server_addr_, sizeof server_addr_, tdata, 2000,
                          nullptr);
    Feed(server_, other_side.sent[0].bytes, client_addr_);
    // The answer is well formed, but its transaction id belongs to the other session, so this
    // client has no request to match it with.
    EXPECT_EQ(Feed(client_, server_.sent[0].bytes, server_addr_), -1);
    // TearDown counts the remaining pools, so a session made by a test must be destroyed by that
    // test.
    stun_session_destroy(other);
}

TEST_F(StunSessionTest, RequestWithoutHandlerGets400WithTheServerName) {
    stun_session_destroy(server_.sess);
    server_.sess = Make(&server_, false);
    SendBinding(2000);
    Feed(server_, client_.sent[0].bytes, client_addr_);
    ASSERT_EQ(server_.sent.size(), 1u);
    // The answer is decoded into a pool of its own, which must be released before TearDown counts
    // the pools.
    pj_pool_t* pool = pj_pool_create(cp_.factory, "check", 1024, 1024);
    stun_message* msg = nullptr;
    const std::vector<pj_uint8_t>& pkt = server_.sent[0].bytes;
    ASSERT_EQ(stun_msg_decode(pool, pkt.data(), pkt.size(), STUN_IS_DATAGRAM, &msg, nullptr,
                              nullptr),
              PJ_SUCCESS);
    EXPECT_EQ(msg->hdr.type, STUN_BINDING_ERROR_RESPONSE);
    auto* err = reinterpret_cast<stun_errcode_attr*>(
        stun_msg_find_attr(msg, STUN_ATTR_ERROR_CODE, 0));
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->err_code, 400);
    auto* server = reinterpret_cast<stun_string_attr*>(
        stun_msg_find_attr(msg, STUN_ATTR_SERVER, 0));
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(std::string(server->value.ptr, static_cast<size_t>(server->value.slen)),
              "srv-ver-1.0");
    pj_pool_release(pool);
}

TEST_F(StunSessionTest, TimedOutRequestsLeaveNothingBehind) {
    // The count is taken with both sessions alive, so it includes their pools and serves as the
    // level to return to.
    const pj_size_t pools_before = pj_pool_factory_count(cp_.factory);
    for (int i = 0; i < 100; ++i) SendBinding(2000);
    EXPECT_EQ(stun_session_pending_count(client_.sess), 100u);
    clock_.advance(2100);
    EXPECT_EQ(client_.completions.size(), 100u);
    EXPECT_EQ(stun_session_pending_count(client_.sess), 0u);
    // Completion removes the requests from the pending list at once, but their memory stays until
    // this delay has passed. Checking the pools earlier would still find them.
    clock_.advance(STUN_TSX_DESTROY_MSEC);
    EXPECT_EQ(pj_pool_factory_count(cp_.factory), pools_before);
}

TEST_F(StunSessionTest, FailedSendIsReturnedAndReleasesTheRequest) {
    const pj_size_t pools_before = pj_pool_factory_count(cp_.factory);
    stun_session_cb cb{};
    // This session has no user data and no Side, so it cannot use OnSend. The callback fails with
    // a fixed status, 120101, which must come back unchanged.
    cb.on_send_msg = [](stun_session*, const void*, pj_size_t, const void*, unsigned,
                        void*) -> pj_status_t { return 120000 + 101; };
    stun_session* failing = nullptr;
    ASSERT_EQ(stun_session_create(&cfg_, nullptr, &cb, PJ_FALSE, &failing), PJ_SUCCESS);
    stun_tx_data* tdata = nullptr;
    stun_session_create_req(failing, STUN_ALLOCATE_REQUEST, STUN_MAGIC, nullptr, &tdata);
    EXPECT_EQ(stun_session_send_msg(failing, PJ_FALSE, &server_addr_, sizeof server_addr_, tdata,
                                    2000, nullptr),
              120101);
    // After a failed first send the request is not retried: it is gone without any advance of the
    // clock.
    EXPECT_EQ(stun_session_pending_count(failing), 0u);
    stun_session_destroy(failing);
    EXPECT_EQ(pj_pool_factory_count(cp_.factory), pools_before);
}

TEST_F(StunSessionTest, DestroyWithRequestsInFlightReleasesThem) {
    SendBinding(2000);
    SendBinding(30000);
    Feed(server_, client_.sent[0].bytes, client_addr_);
    // The first request is now complete but waits for its destroy timer, while the second still
    // has its retransmission timer. Destroying the session has to cancel both kinds.
    Feed(client_, server_.sent[0].bytes, server_addr_);  // one lingers for its destroy timer
    stun_session_destroy(client_.sess);
    // A fresh session is put in place because TearDown destroys client_.sess unconditionally.
    client_.sess = Make(&client_, true);
    EXPECT_EQ(pj_timer_heap_count(heap_), 1u);  // the server's cached answer only
}

}  // namespace
