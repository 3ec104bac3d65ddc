// ICE sessions and checks: two agents wired through on_tx_pkt on a manual clock, and a hand-made
// peer for broken answers.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "Ipv4.h"
#include "ManualHeapClock.h"
#include "StunFixture.h"
#include "nat/p2p/pjnath/ice_session.h"
#include "nat/p2p/pjnath/stun_session.h"
#include "pj/os.h"
#include "pj/timer.h"

namespace {

// Runs ICE agents without sockets or real time. What an agent sends lands in one queue, and the
// test decides when each packet is delivered, dropped or replaced, while timers fire only when the
// manual clock is advanced. Make creates an agent, Introduce gives it the other side's candidates
// and credentials, and ice_sess_start_check sets it going; after that DeliverOne steps through
// single packets and Run mixes delivery with time. Outcomes are read from the reported statuses
// and straight from the session's lists.
struct Packet {
    int from;  // agent index
    sockaddr_in src;
    sockaddr_in dst;
    std::vector<uint8_t> bytes;
    // The message type sits in bytes 16 and 17 here: a request such as 0x0001 has the low bit of
    // byte 16 clear, the answers 0x0101 and 0x0111 have it set. The size check keeps short packets
    // from being read past their end.
    bool response() const { return bytes.size() >= 20 && (bytes[16] & 0x01) != 0; }
};

struct Agent {
    ice_sess* ice = nullptr;
    sockaddr_in host{};
    std::vector<pj_status_t> reports;
};

class IceTest : public StunFixture {
protected:
    void SetUp() override {
        StunFixture::SetUp();
        ASSERT_EQ(pj_timer_heap_create(pool_, 1000, &heap_), PJ_SUCCESS);
        clock_.attach(heap_);
        stun_config_init(&cfg_, cp_.factory, 0, nullptr, heap_, PJ_FALSE);
        agents_[0].host = Ipv4("10.0.0.1", 1000);
        agents_[1].host = Ipv4("10.0.0.2", 2000);
    }
    void TearDown() override {
        // Sessions go first because their timers live in the heap, and the heap goes before the
        // base class because it was made from pool_.
        for (Agent& a : agents_)
            if (a.ice != nullptr) ice_sess_destroy(a.ice);
        pj_timer_heap_destroy(heap_);
        StunFixture::TearDown();
    }

    // The session callbacks are static and find the fixture through this pointer, so only one
    // fixture can be active at a time. Make sets it before creating a session.
    static IceTest* self_;
    // Any session that is not agent 0's counts as agent 1's, so agent 0's pointer must be stored
    // before its callbacks can be told apart.
    static int IndexOf(ice_sess* ice) { return self_->agents_[0].ice == ice ? 0 : 1; }
    static void OnComplete(ice_sess* ice, pj_status_t status) {
        self_->agents_[IndexOf(ice)].reports.push_back(status);
    }
    // Queues a copy instead of delivering at once: the sender's buffer need not outlive the call,
    // and the other agent is not entered from inside this one's send.
    static pj_status_t OnTx(ice_sess* ice, unsigned, const void* pkt, pj_size_t size,
                            const void* dst, unsigned) {
        const int from = IndexOf(ice);
        const auto* p = static_cast<const uint8_t*>(pkt);
        self_->wire_.push_back(Packet{from, self_->agents_[from].host,
                                      *static_cast<const sockaddr_in*>(dst), {p, p + size}});
        return PJ_SUCCESS;
    }

    void Make(int i, int role) {
        self_ = this;
        ice_sess_cb cb{&IceTest::OnComplete, &IceTest::OnTx};
        const char* ufrag = i == 0 ? "ufA" : "ufB";
        const char* pass = i == 0 ? "pwA" : "pwB";
        ASSERT_EQ(ice_sess_create(&cfg_, nullptr, role, 1, &cb, ufrag, pass, &agents_[i].ice),
                  PJ_SUCCESS);
        // Overall limit in session time; EmptyValidListLeavesOnlyTheTimeOut counts on this value.
        agents_[i].ice->timeout_msec = 5000;
        char foundation[32];
        ice_calc_foundation(foundation, sizeof foundation, ICE_CAND_TYPE_HOST, &agents_[i].host);
        // A host candidate is its own base, so the same address is passed twice.
        ASSERT_EQ(ice_sess_add_cand(agents_[i].ice, 1, ICE_CAND_TYPE_HOST, 65535, foundation,
                                    &agents_[i].host, &agents_[i].host, nullptr, 16, nullptr),
                  PJ_SUCCESS);
    }

    ice_sess_cand Remote(const sockaddr_in& addr, int type = ICE_CAND_TYPE_HOST,
                         pj_uint32_t prio = 0x7EFFFFFF, unsigned comp = 1) {
        ice_sess_cand c{};
        c.comp_id = comp;
        c.type = type;
        c.prio = prio;
        // Address and base are the same, whatever the type. The foundation comes from the port,
        // for example "R2000", so remotes on different ports get different ones.
        c.addr = c.base_addr = addr;
        std::snprintf(c.foundation, sizeof c.foundation, "R%u", ntohs(addr.sin_port));
        return c;
    }

    // Tells agent i about the other's host candidate (or `told` instead).
    void Introduce(int i, const sockaddr_in* told = nullptr, const char* pass = nullptr) {
        // The two agents are 0 and 1, so the other one is 1 - i. The credentials passed below are
        // the other agent's and must match those in Make, or its checks and answers would not
        // verify.
        const int other = 1 - i;
        ice_sess_cand rc = Remote(told ? *told : agents_[other].host);
        ASSERT_EQ(ice_sess_create_check_list(agents_[i].ice, other == 0 ? "ufA" : "ufB",
                                             pass ? pass : (other == 0 ? "pwA" : "pwB"), 1, &rc),
                  PJ_SUCCESS);
    }

    // Delivers the first queued packet unless `drop` refuses to pass it.
    void DeliverOne() {
        Packet p = wire_.front();
        // The packet is copied and removed before delivery, because handling it can append answers
        // to wire_.
        wire_.pop_front();
        // A dropped packet still leaves the queue, so Deliver always moves on.
        if (drop_ && drop_(p)) return;
        for (Agent& a : agents_) {
            // Address and port must both match. A packet to an address nobody has simply vanishes,
            // as on a real network.
            if (a.ice == nullptr || !(a.host.sin_addr.s_addr == p.dst.sin_addr.s_addr &&
                                      a.host.sin_port == p.dst.sin_port))
                continue;
            // The session's mutex is held by the caller around the receive call.
            pj_mutex_lock(a.ice->mutex);
            ice_sess_on_rx_pkt(a.ice, 1, p.bytes.data(), p.bytes.size(), &p.src, sizeof p.src);
            pj_mutex_unlock(a.ice->mutex);
        }
    }
    // Delivers until the wire is quiet.
    void Deliver() {
        while (!wire_.empty()) DeliverOne();
    }

    // Runs time in 1 ms steps for `msec`, delivering after each.
    void Run(long long msec) {
        // Packets take no time, as everything queued is delivered before the clock moves; only
        // timers need the milliseconds.
        for (long long t = 0; t < msec; ++t) {
            Deliver();
            clock_.advance(1);
        }
        Deliver();
    }

    pj_timer_heap_t* heap_ = nullptr;
    ManualHeapClock clock_;
    stun_config cfg_{};
    Agent agents_[2];
    std::deque<Packet> wire_;
    std::function<bool(const Packet&)> drop_;
};

IceTest* IceTest::self_ = nullptr;

// Checks the priority formula, the foundation text and the pruning of pairs, then that both agents
// rank their common pair alike.
TEST_F(IceTest, CandidatesPrioritiesAndPruning) {
    Make(0, ICE_ROLE_CONTROLLING);
    ice_sess* ice = agents_[0].ice;
    // Type preference 126 in the top byte, local preference 65535 in the next two and 256 - 1 for
    // component 1 give 0x7EFFFFFF.
    EXPECT_EQ(ice->lcand[0].prio, 0x7EFFFFFFu);
    sockaddr_in mapped = Ipv4("198.51.100.1", 5000);
    char foundation[32];
    ice_calc_foundation(foundation, sizeof foundation, ICE_CAND_TYPE_SRFLX, &agents_[0].host);
    EXPECT_STREQ(foundation, "Sa000001");
    ASSERT_EQ(ice_sess_add_cand(ice, 1, ICE_CAND_TYPE_SRFLX, 65535, foundation, &mapped,
                                &agents_[0].host, &agents_[0].host, 16, nullptr),
              PJ_SUCCESS);
    ice_sess_cand remote[4] = {Remote(Ipv4("10.0.0.2", 2000)),
                               Remote(Ipv4("198.51.100.2", 6000), ICE_CAND_TYPE_SRFLX, 0x64FFFFFF),
                               Remote(Ipv4("198.51.100.3", 7000), ICE_CAND_TYPE_RELAYED, 0x00FFFFFF),
                               Remote(Ipv4("10.0.0.2", 2001), ICE_CAND_TYPE_HOST, 0x7EFFFFFE, 2)};
    ASSERT_EQ(ice_sess_create_check_list(ice, "ufB", "pwB", 4, remote), PJ_SUCCESS);
    EXPECT_EQ(ice->rcand_cnt, 3u);  // the component-2 candidate is not taken
    // Two local and three remote candidates make six pairs. A server-reflexive candidate sends
    // from its base, so its pairs turn into the host candidate's pairs and are pruned as
    // duplicates, leaving three, all with lcand[0].
    ASSERT_EQ(ice->clist.count, 3u);
    for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(ice->clist.checks[i].lcand, &ice->lcand[0]);
    EXPECT_GT(ice->clist.checks[0].prio, ice->clist.checks[1].prio);

    // The same pair has the same priority on both sides.
    Make(1, ICE_ROLE_CONTROLLED);
    Introduce(1);
    ice_sess_cand host_a = Remote(agents_[0].host);
    pj_uint64_t from_b = agents_[1].ice->clist.checks[0].prio;
    ice_sess_destroy(agents_[0].ice);
    // Cleared so that neither Make nor TearDown meets the destroyed session; agent 0 is then
    // rebuilt with a fresh check list.
    agents_[0].ice = nullptr;
    Make(0, ICE_ROLE_CONTROLLING);
    ice_sess_cand host_b = Remote(agents_[1].host);
    ASSERT_EQ(ice_sess_create_check_list(agents_[0].ice, "ufB", "pwB", 1, &host_b), PJ_SUCCESS);
    EXPECT_EQ(agents_[0].ice->clist.checks[0].prio, from_b);
    (void)host_a;
}

TEST_F(IceTest, BoundsAndMissingBase) {
    Make(0, ICE_ROLE_CONTROLLING);
    ice_sess* ice = agents_[0].ice;
    // other is no host candidate of this agent, so the reflexive candidate that names it as base
    // cannot be replaced while pruning, and building the list fails with 370092.
    sockaddr_in mapped = Ipv4("198.51.100.1", 5000), other = Ipv4("10.9.9.9", 9);
    ASSERT_EQ(ice_sess_add_cand(ice, 1, ICE_CAND_TYPE_SRFLX, 65535, "S1", &mapped, &other, nullptr,
                                16, nullptr),
              PJ_SUCCESS);
    ice_sess_cand rc = Remote(agents_[1].host);
    EXPECT_EQ(ice_sess_create_check_list(ice, "ufB", "pwB", 1, &rc), 370092);
    // Starts from the current count, so exactly the free places are filled and the next add is the
    // first one too many.
    for (unsigned i = ice->lcand_cnt; i < ICE_MAX_CAND; ++i)
        ASSERT_EQ(ice_sess_add_cand(ice, 1, ICE_CAND_TYPE_HOST, 65535, "H", &other, &other, nullptr,
                                    16, nullptr),
                  PJ_SUCCESS);
    EXPECT_EQ(ice_sess_add_cand(ice, 1, ICE_CAND_TYPE_HOST, 65535, "H", &other, &other, nullptr, 16,
                                nullptr),
              PJ_ETOOMANY);
}

TEST_F(IceTest, NominateResultMakesBothAgentsReportSuccess) {
    Make(0, ICE_ROLE_CONTROLLING);
    Make(1, ICE_ROLE_CONTROLLED);
    Introduce(0);
    Introduce(1);
    ASSERT_EQ(ice_sess_start_check(agents_[0].ice), PJ_SUCCESS);
    ASSERT_EQ(ice_sess_start_check(agents_[1].ice), PJ_SUCCESS);
    // No packet is lost, so both finish long before the 5000 ms limit. Comparing whole vectors
    // also proves that each agent reported exactly once.
    Run(50);
    EXPECT_EQ(agents_[0].reports, std::vector<pj_status_t>{PJ_SUCCESS});
    EXPECT_EQ(agents_[1].reports, std::vector<pj_status_t>{PJ_SUCCESS});
    ASSERT_GT(agents_[1].ice->valid_list.count, 0u);
    // The pair B settled on leads to agent 0's host port, 1000.
    EXPECT_EQ(agents_[1].ice->valid_list.checks[0].rcand->addr.sin_port, htons(1000));
    int cand = -1;
    EXPECT_EQ(ice_sess_find_default_cand(agents_[0].ice, 1, &cand), PJ_SUCCESS);
    EXPECT_EQ(cand, 0);
    EXPECT_EQ(ice_sess_send_data(agents_[0].ice, 1, "x", 1), PJ_SUCCESS);
}

TEST_F(IceTest, EmptyValidListLeavesOnlyTheTimeOut) {
    Make(0, ICE_ROLE_CONTROLLING);
    Make(1, ICE_ROLE_CONTROLLED);
    Introduce(0);
    Introduce(1);
    // Only B's answers are lost; its own requests still reach A and get answered. B therefore
    // finds a valid pair, while A's valid list stays empty.
    drop_ = [](const Packet& p) { return p.from == 1 && p.response(); };  // A's checks go unanswered
    ice_sess_start_check(agents_[0].ice);
    ice_sess_start_check(agents_[1].ice);
    // One millisecond short of the 5000 ms limit, so nothing may be reported yet; the two further
    // steps cross it.
    Run(4999);
    EXPECT_TRUE(agents_[0].reports.empty());
    EXPECT_TRUE(agents_[1].reports.empty());
    EXPECT_TRUE(agents_[1].ice->is_complete);  // B nominated and asked; A did not answer
    Run(2);
    EXPECT_EQ(agents_[0].reports, std::vector<pj_status_t>{PJ_ETIMEDOUT});
    EXPECT_EQ(agents_[1].reports, std::vector<pj_status_t>{PJ_ETIMEDOUT});
}

struct TieRow {
    int role_b;
    pj_uint64_t tie_b;
    int role_a;  // the sender's role decides its attribute
    pj_uint64_t tie_a;
    bool conflict;  // B answers 487
    int role_b_after;
};

// Only equal roles conflict. A controlling B with the higher or equal tie-breaker keeps its role
// and answers 487, and with a lower one it yields: 5 against 3 refuses, 3 against 5 becomes
// controlled. A controlled B works the other way round: with 5 against 3, or 5 against 5, it takes
// over as controlling without an error, and with 3 against 5 it refuses and stays controlled.
TEST_F(IceTest, RoleConflictTable) {
    const TieRow rows[] = {
        {ICE_ROLE_CONTROLLING, 5, ICE_ROLE_CONTROLLING, 3, true, ICE_ROLE_CONTROLLING},
        {ICE_ROLE_CONTROLLING, 5, ICE_ROLE_CONTROLLING, 5, true, ICE_ROLE_CONTROLLING},
        {ICE_ROLE_CONTROLLING, 3, ICE_ROLE_CONTROLLING, 5, false, ICE_ROLE_CONTROLLED},
        {ICE_ROLE_CONTROLLED, 3, ICE_ROLE_CONTROLLED, 5, true, ICE_ROLE_CONTROLLED},
        {ICE_ROLE_CONTROLLED, 5, ICE_ROLE_CONTROLLED, 5, false, ICE_ROLE_CONTROLLING},
        {ICE_ROLE_CONTROLLED, 5, ICE_ROLE_CONTROLLED, 3, false, ICE_ROLE_CONTROLLING},
        {ICE_ROLE_CONTROLLED, 1, ICE_ROLE_CONTROLLING, 9, false, ICE_ROLE_CONTROLLED},
    };
    for (const TieRow& row : rows) {
        SCOPED_TRACE(testing::Message() << row.role_b << "/" << row.tie_b << " <- " << row.role_a
                                        << "/" << row.tie_a);
        // Sessions and packets of the previous row must go first, or leftovers would be delivered
        // to the new agents.
        for (Agent& a : agents_) {
            if (a.ice != nullptr) ice_sess_destroy(a.ice);
            a.ice = nullptr;
            a.reports.clear();
        }
        wire_.clear();
        Make(0, row.role_a);
        Make(1, row.role_b);
        // Replaced before the checks start, because A's request carries its tie-breaker.
        agents_[0].ice->tie_breaker = row.tie_a;
        agents_[1].ice->tie_breaker = row.tie_b;
        Introduce(0);
        Introduce(1);
        // Only A starts, so the wire holds just its one check, and what B queues on receiving it
        // can be looked at alone.
        ice_sess_start_check(agents_[0].ice);
        ASSERT_EQ(wire_.size(), 1u);
        DeliverOne();
        ASSERT_FALSE(wire_.empty());
        const Packet& answer = wire_.front();
        EXPECT_EQ(answer.bytes[17] == 0x11, row.conflict);  // 0x0111: error response
        EXPECT_EQ(agents_[1].ice->role, row.role_b_after);
    }
}

// Both claim to be controlling and A has the lower tie-breaker, 1 against 2, so A is the one that
// must give way.
TEST_F(IceTest, RoleConflictAnswerSwitchesRoleAndResends) {
    Make(0, ICE_ROLE_CONTROLLING);
    Make(1, ICE_ROLE_CONTROLLING);
    agents_[0].ice->tie_breaker = 1;
    agents_[1].ice->tie_breaker = 2;
    Introduce(0);
    Introduce(1);
    ice_sess_start_check(agents_[0].ice);
    DeliverOne();  // A's check reaches B, which answers 487
    DeliverOne();  // A becomes controlled and sends the check again
    EXPECT_EQ(agents_[0].ice->role, ICE_ROLE_CONTROLLED);
    EXPECT_FALSE(agents_[0].ice->clist.checks[0].nominated);
    bool resent_controlled = false;
    for (const Packet& p : wire_) {
        pj_pool_t* pool = pj_pool_create(cp_.factory, "chk", 2048, 2048);
        stun_message* msg = nullptr;
        // Packets from B may be queued as well, so only A's are decoded. A's first check has left
        // the queue already, so an ICE-CONTROLLED attribute from A can only come from the repeated
        // one.
        if (p.from == 0 && stun_msg_decode(pool, p.bytes.data(), p.bytes.size(), STUN_IS_DATAGRAM,
                                           &msg, nullptr, nullptr) == PJ_SUCCESS)
            resent_controlled = resent_controlled ||
                                stun_msg_find_attr(msg, STUN_ATTR_ICE_CONTROLLED, 0) != nullptr;
        pj_pool_release(pool);
    }
    EXPECT_TRUE(resent_controlled);
}

TEST_F(IceTest, RequestFromAnUnknownSourceAddsAPeerReflexiveCandidate) {
    Make(0, ICE_ROLE_CONTROLLING);
    Make(1, ICE_ROLE_CONTROLLED);
    Introduce(0);
    sockaddr_in wrong = Ipv4("10.0.0.9", 999);
    Introduce(1, &wrong);  // B was told a wrong address of A
    ice_sess_start_check(agents_[0].ice);
    DeliverOne();
    ice_sess* b = agents_[1].ice;
    ASSERT_EQ(b->rcand_cnt, 2u);
    EXPECT_EQ(b->rcand[1].type, ICE_CAND_TYPE_PRFLX);
    EXPECT_EQ(b->rcand[1].addr.sin_port, htons(1000));
    ASSERT_EQ(b->clist.count, 2u);
    // B's own checks were not started; the incoming request alone set this one off. Its nomination
    // comes from the controlling side's request.
    EXPECT_EQ(b->clist.checks[1].state, ICE_CHECK_IN_PROGRESS);
    EXPECT_TRUE(b->clist.checks[1].nominated);
}

TEST_F(IceTest, EarlyChecksAreAnsweredAndAtMost16Kept) {
    Make(0, ICE_ROLE_CONTROLLING);
    Make(1, ICE_ROLE_CONTROLLED);
    Introduce(0);
    ice_sess_start_check(agents_[0].ice);
    // Together with the one from ice_sess_start_check this makes 20 requests on the same pair,
    // four more than B may keep.
    for (int i = 0; i < 19; ++i) ice_perform_check(agents_[0].ice, &agents_[0].ice->clist, 0);
    size_t requests = wire_.size();
    Deliver();  // B knows no remote candidates yet
    EXPECT_EQ(agents_[1].ice->early_count, ICE_MAX_EARLY_CHECKS);
    EXPECT_EQ(requests, 20u);
    EXPECT_GT(agents_[0].ice->valid_list.count, 0u);  // A's checks were answered
    Introduce(1);
    ice_sess_start_check(agents_[1].ice);
    // Once B has its list and has started, the kept checks are used up, and their nomination
    // carries over to the matching pair.
    EXPECT_EQ(agents_[1].ice->early_count, 0u);
    EXPECT_TRUE(agents_[1].ice->clist.checks[0].nominated);  // the early USE-CANDIDATE was kept
}

// A hand-made peer: answers A's check with a response built here, from a chosen source.
class IceBrokenAnswerTest : public IceTest {
protected:
    // Runs one check of agent 0 to its end and returns the error stored on the pair. Agent 1 has
    // no session here; only its address is used. The result can be read at once because the answer
    // is handled inside the receive call.
    pj_status_t CheckEndsWith(bool with_xor_mapped, const sockaddr_in& from) {
        Make(0, ICE_ROLE_CONTROLLING);
        Introduce(0, nullptr, "");  // empty remote password: answers are not authenticated
        ice_sess_start_check(agents_[0].ice);
        // Copied before the queue is cleared, since the request is needed to build an answer.
        Packet request = wire_.front();
        wire_.clear();
        pj_pool_t* pool = pj_pool_create(cp_.factory, "peer", 2048, 2048);
        stun_message* req = nullptr;
        EXPECT_EQ(stun_msg_decode(pool, request.bytes.data(), request.bytes.size(),
                                  STUN_IS_DATAGRAM, &req, nullptr, nullptr),
                  PJ_SUCCESS);
        stun_message* res = nullptr;
        // Built from the decoded request so that the answer carries its transaction id and matches
        // the waiting check.
        stun_msg_create_response(pool, req, 0, nullptr, &res);
        if (with_xor_mapped)
            stun_msg_add_sockaddr_attr(pool, res, STUN_ATTR_XOR_MAPPED_ADDR, PJ_TRUE,
                                       &agents_[0].host, 16);
        std::vector<uint8_t> bytes(1500);
        pj_size_t len = 0;
        stun_msg_encode(res, bytes.data(), bytes.size(), 0, nullptr, &len);
        pj_mutex_lock(agents_[0].ice->mutex);
        ice_sess_on_rx_pkt(agents_[0].ice, 1, bytes.data(), len, &from, sizeof from);
        pj_mutex_unlock(agents_[0].ice->mutex);
        pj_pool_release(pool);
        return agents_[0].ice->clist.checks[0].err_code;
    }
};

TEST_F(IceBrokenAnswerTest, NoXorMappedAddress) {
    // The source is the address that was asked, so the missing attribute is the one thing wrong.
    EXPECT_EQ(CheckEndsWith(false, agents_[1].host), 370040);
}

TEST_F(IceBrokenAnswerTest, AnswerFromAnotherAddress) {
    EXPECT_EQ(CheckEndsWith(true, Ipv4("10.0.0.7", 2000)), 370088);
}

}  // namespace
