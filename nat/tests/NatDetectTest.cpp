// NAT type detection against the STUN double on a manual clock: one case per line of the decision
// table, the order of the tests and the results of broken answers.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Ipv4.h"
#include "ManualHeapClock.h"
#include "StunFixture.h"
#include "nat/p2p/pjnath/nat_detect.h"
#include "nat/p2p/pjnath/nat_errno.h"
#include "nat/p2p/pjnath/stun_config.h"
#include "nat/p2p/pjnath/stun_msg.h"
#include "pj/init.h"
#include "pj/ioqueue.h"
#include "pj/pool.h"
#include "testing/stunserver/StunServerDouble.h"

namespace {

using lumavo::doubles::StunDatagram;
using lumavo::doubles::StunScript;
using lumavo::doubles::StunServerDouble;

// Runs the NAT type detection to its end against a scripted STUN double, with timers on a manual
// clock so that time-outs cost no real time. A script imitates a kind of NAT through the addresses
// the double reports and the requests it leaves unanswered. Run starts the detection, then moves
// the clock in 10 ms steps and lets the double answer after each, until the callback fills the
// shared outcome or 10 s have passed on that clock. The fixture's heap and I/O queue must exist
// before the configuration that refers to them, and they outlive the detection.
struct Outcome {
    bool done = false;
    pj_status_t status = -1;
    int type = -1;
    std::string name;
    long long at = 0;  // ms after the start
    sockaddr_in mapped{};
};

class NatDetectTest : public StunFixture {
protected:
    void SetUp() override {
        StunFixture::SetUp();
        ASSERT_EQ(pj_timer_heap_create(pool_, 100, &heap_), PJ_SUCCESS);
        clock_.attach(heap_);
        ASSERT_EQ(pj_ioqueue_create(pool_, 16, &ioq_), PJ_SUCCESS);
        stun_config_init(&cfg_, cp_.factory, 0, ioq_, heap_, PJ_FALSE);
    }
    void TearDown() override {
        pj_ioqueue_destroy(ioq_);
        pj_timer_heap_destroy(heap_);
        // One pool is left, the fixture's own. A detection that had not ended would still hold
        // another, so this is checked before the base class releases its pool.
        EXPECT_EQ(pj_pool_factory_count(cp_.factory), 1u) << "the detection outlived its end";
        StunFixture::TearDown();
    }

    // A plain function pointer is called back, so the fixture travels as the user argument. The
    // fields are copied out, and the time is taken relative to the start of the run.
    static void OnResult(void* user, const nat_detect_result* r) {
        auto* self = static_cast<NatDetectTest*>(user);
        self->outcome_.done = true;
        self->outcome_.status = r->status;
        self->outcome_.type = r->nat_type;
        self->outcome_.name = r->nat_type_name;
        self->outcome_.at = self->clock_.now() - self->start_;
        self->outcome_.mapped = r->mapped_addr;
    }

    // Lets the double answer everything sent so far and reads the answers.
    void Pump() {
        // The polls below don't wait, so the double has to finish answering first; otherwise an
        // answer could be missed until the next clock step.
        server_.wait_idle();
        pj_time_val zero{0, 0};
        while (pj_ioqueue_poll(ioq_, &zero) > 0) {
        }
    }

    Outcome Run(const StunScript& script) {
        server_.set_script(script);
        server_.clear_record();
        outcome_ = Outcome{};
        ib_sent_at_.reset();
        start_ = clock_.now();
        sockaddr_in primary = server_.address(0);
        EXPECT_EQ(stun_detect_nat_type(&primary, &cfg_, this, &OnResult), PJ_SUCCESS);
        Pump();
        // The limit only stops a detection that never reports: a run in which all tests time out
        // ends at 2200 ms.
        while (!outcome_.done && clock_.now() - start_ < 10000) {
            clock_.advance(10);
            Pump();
            // Notes the first step at which socket 3, the one at the other address and port, has
            // received something. That is the sign of Test IB, at a resolution of 10 ms.
            if (!ib_sent_at_ && ReceivedBySocket(3) > 0 && !script.socket_silent[3])
                ib_sent_at_ = clock_.now() - start_;
        }
        clock_.advance(10);  // the detection ends itself on this poll
        return outcome_;
    }

    // The record holds the double's own answers too, so only inbound datagrams are counted.
    size_t ReceivedBySocket(int socket) {
        size_t n = 0;
        for (const StunDatagram& d : server_.datagrams())
            if (d.inbound && d.socket == socket) ++n;
        return n;
    }

    pj_timer_heap_t* heap_ = nullptr;
    pj_ioqueue_t* ioq_ = nullptr;
    ManualHeapClock clock_;
    stun_config cfg_{};
    StunServerDouble server_;
    Outcome outcome_;
    long long start_ = 0;
    std::optional<long long> ib_sent_at_;
};

struct Row {
    const char* line;
    StunScript script;
    int type;
    pj_status_t status;
};

StunScript Nat(bool mapped_elsewhere, bool change_address, bool change_port) {
    StunScript s;
    // All sockets report the same foreign address, which makes the client look as if it were
    // behind a NAT. Otherwise they report its real address, as for a host without one. The other
    // two flags say whether a request for an answer from another address, or from another port,
    // gets one.
    if (mapped_elsewhere) s.mapped.fill(Ipv4("198.51.100.7", 40000));
    s.answer_change_address = change_address;
    s.answer_change_port = change_port;
    return s;
}

TEST_F(NatDetectTest, DecisionTable) {
    std::vector<Row> rows;
    StunScript silent;
    silent.silent = true;
    rows.push_back({"I timed out", silent, STUN_NAT_TYPE_BLOCKED, PJ_SUCCESS});
    StunScript refused;
    // The status adds the STUN error code to 370000, so 403 becomes 370403.
    refused.binding_error.fill(403);
    rows.push_back({"I other", refused, STUN_NAT_TYPE_ERR_UNKNOWN, 370403});
    rows.push_back({"open", Nat(false, true, true), STUN_NAT_TYPE_OPEN, PJ_SUCCESS});
    rows.push_back(
        {"symmetric UDP", Nat(false, false, true), STUN_NAT_TYPE_SYMMETRIC_UDP, PJ_SUCCESS});
    StunScript open_ii_error = Nat(false, true, true);
    // Socket 3 gives the answer that Test II asks for from the other address, so the error hits
    // that test alone.
    open_ii_error.binding_error[3] = 420;
    rows.push_back({"open, II other", open_ii_error, STUN_NAT_TYPE_ERR_UNKNOWN, 370420});
    rows.push_back({"full cone", Nat(true, true, true), STUN_NAT_TYPE_FULL_CONE, PJ_SUCCESS});
    StunScript cone_ii_error = Nat(true, true, true);
    cone_ii_error.binding_error[3] = 420;
    rows.push_back({"NAT, II other", cone_ii_error, STUN_NAT_TYPE_ERR_UNKNOWN, 370420});
    StunScript symmetric = Nat(true, false, true);
    // Socket 3 sees port 40002 where the others see 40000. A mapping that changes with the
    // destination is what makes the NAT symmetric.
    symmetric.mapped[3] = Ipv4("198.51.100.7", 40002);
    rows.push_back({"symmetric", symmetric, STUN_NAT_TYPE_SYMMETRIC, PJ_SUCCESS});
    rows.push_back({"restricted", Nat(true, false, true), STUN_NAT_TYPE_RESTRICTED, PJ_SUCCESS});
    rows.push_back(
        {"port restricted", Nat(true, false, false), STUN_NAT_TYPE_PORT_RESTRICTED, PJ_SUCCESS});
    StunScript iii_error = Nat(true, false, true);
    // Socket 1 gives the answer from the changed port, so this error belongs to Test III.
    iii_error.binding_error[1] = 420;
    rows.push_back({"III other", iii_error, STUN_NAT_TYPE_ERR_UNKNOWN, 370420});
    StunScript ib_silent = Nat(true, false, true);
    // Test II gets no answer anyway in this script, so silencing socket 3 affects Test IB, which
    // is sent straight to it. In the next script the error on socket 3 likewise reaches IB and not
    // II.
    ib_silent.socket_silent[3] = true;
    rows.push_back({"IB timed out", ib_silent, STUN_NAT_TYPE_BLOCKED, PJ_SUCCESS});
    StunScript ib_error = Nat(true, false, true);
    ib_error.binding_error[3] = 420;
    rows.push_back({"IB other", ib_error, STUN_NAT_TYPE_ERR_UNKNOWN, 370420});

    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        Outcome out = Run(row.script);
        ASSERT_TRUE(out.done);
        EXPECT_EQ(out.type, row.type);
        EXPECT_EQ(out.name, stun_get_nat_name(row.type));
        EXPECT_EQ(out.status, row.status);
    }
}

TEST_F(NatDetectTest, SilentServerIsBlockedWhenTheLastTestTimesOut) {
    StunScript silent;
    silent.silent = true;
    Outcome out = Run(silent);
    EXPECT_EQ(out.type, STUN_NAT_TYPE_BLOCKED);
    // The tests leave 50 ms apart and each times out after 2100 ms, so the last one, sent at 100
    // ms, ends at 2200.
    EXPECT_EQ(out.at, 2200);
    EXPECT_EQ(server_.received(STUN_BINDING_REQUEST), 15u);  // three tests, five sends each
}

TEST_F(NatDetectTest, PortRestrictedSendsTestIBOnlyAfterTestIITimedOut) {
    Outcome out = Run(Nat(true, false, false));
    EXPECT_EQ(out.type, STUN_NAT_TYPE_PORT_RESTRICTED);
    ASSERT_TRUE(ib_sent_at_.has_value());
    EXPECT_EQ(*ib_sent_at_, 2150);  // Test II left at 50 ms and timed out 2100 ms later
    // Test III is still waiting when IB is sent, and the result can't come before it has timed out
    // as well.
    EXPECT_GE(out.at, 2200);
    char ip[16];
    inet_ntop(AF_INET, &out.mapped.sin_addr, ip, sizeof ip);
    EXPECT_EQ(std::string(ip), "198.51.100.7");
    EXPECT_EQ(ntohs(out.mapped.sin_port), 40000);
}

TEST_F(NatDetectTest, TestsAreClassicRequestsWithTheirIndexInTheThirdWord) {
    Run(Nat(false, true, true));
    // The id's words go out as they lie in memory: the index leads its word, least significant first.
    std::vector<std::vector<uint8_t>> third_words;
    for (const StunDatagram& d : server_.datagrams()) {
        if (!d.inbound) continue;
        EXPECT_NE(d.magic, 0x8348B449u);
        third_words.emplace_back(d.bytes.begin() + 12, d.bytes.begin() + 16);
    }
    // The id follows the four-byte magic, so its third word is at bytes 12 to 15. The exact list
    // also shows that the tests go out in index order and that none is resent once answered.
    EXPECT_EQ(third_words, (std::vector<std::vector<uint8_t>>{{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}}));
}

TEST_F(NatDetectTest, BrokenAnswers) {
    StunScript no_changed = Nat(false, true, true);
    no_changed.changed_address = false;
    Outcome out = Run(no_changed);
    EXPECT_EQ(out.type, STUN_NAT_TYPE_ERR_UNKNOWN);
    // Without the changed address there is no second address to test against. The detection
    // reports an error, 370000 plus 500, instead of guessing a type.
    EXPECT_EQ(out.status, 370500);

    // An answer whose transaction id was rewritten matches no test: it is dropped.
    StunScript rewritten = Nat(false, true, true);
    rewritten.rewrite_tsx_id = true;
    out = Run(rewritten);
    EXPECT_EQ(out.type, STUN_NAT_TYPE_BLOCKED);
    // The same moment as with a silent server, so dropped answers don't stop the resends or
    // shorten the wait.
    EXPECT_EQ(out.at, 2200);
}

TEST(NatNames, OutOfRangeIsInvalid) {
    // 8 is the last type with a name, so 9 and -1 test the lookup just outside both ends.
    EXPECT_STREQ(stun_get_nat_name(8), "Port Restricted");
    EXPECT_STREQ(stun_get_nat_name(9), "*Invalid*");
    EXPECT_STREQ(stun_get_nat_name(-1), "*Invalid*");
}

}  // namespace
