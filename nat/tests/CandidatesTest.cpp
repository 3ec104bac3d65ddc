// Candidate gathering, allocation on request, Send indications and the NAT type over a snapshot of
// clients, against the double.
#include <cstring>
#include <string>
#include <vector>

#include "ClientFixture.h"
#include "nat/p2p/pjnath/stun_msg.h"
#include "nat/p2p/stun/pellam_adapters.h"
#include "nat/p2p/stun/stun_candidates.h"

namespace {

using lumavo::doubles::StunScript;
using pellam::ClientSnapshot;
using pellam::ServerRef;

// Runs on a manual clock that moves when the library sleeps, so the tests can state waiting times
// to the millisecond.
class CandidatesManualTest : public ClientFixture {
protected:
    CandidatesManualTest() : ClientFixture(&clock_) {}
    // Puts each client of the fixture under the one test socket, in the order they stand in
    // clients_, which is the table order the lookups follow.
    ClientSnapshot Snapshot() {
        ClientSnapshot snap;
        for (auto& c : clients_) snap.push_back({sock_, c});
        return snap;
    }
    ServerRef Server(int i) { return {server_.ip(i), server_.port(i)}; }
    ManualClock clock_;
};

TEST_F(CandidatesManualTest, GetCandidatesAnswersInTheFirstPassWhenBothAddressesAreKnown) {
    auto client = NewClient(0);
    client->SendAllocate(sock_, true);
    // The answers are taken in before the call, so GetCandidates finds both addresses already
    // learnt.
    Exchange();
    StunCandidate host, srflx, relay;
    const long long before = clock_.now_ms();
    EXPECT_EQ(pellam::GetCandidates(Snapshot(), sock_, &host, &srflx, &relay, 0, Server(0),
                                    Server(1)),
              1);
    // Not 0: a pass sleeps its 5 ms before it looks at the client.
    EXPECT_EQ(clock_.now_ms() - before, 5);
    sockaddr_in local{};
    pellam_socket_local_address(sock_, &local);
    EXPECT_STREQ(host.ip, "127.0.0.1");
    EXPECT_EQ(host.port, ntohs(local.sin_port));
    EXPECT_STREQ(host.type, "host");
    EXPECT_STREQ(srflx.ip, "127.0.0.1");
    // Nothing translates addresses on the loopback, so the mapped port equals the socket's own.
    EXPECT_EQ(srflx.port, ntohs(local.sin_port));
    EXPECT_STREQ(srflx.type, "srflex");
    EXPECT_STREQ(relay.ip, "127.0.0.1");
    EXPECT_EQ(relay.port, 5000);
    EXPECT_STREQ(relay.type, "relay");
}

TEST_F(CandidatesManualTest, GetCandidatesGivesUpAfter400Passes) {
    StunScript silent;
    silent.silent = true;
    // The server receives but does not answer, so only the pass limit can end the call.
    server_.set_script(silent);
    NewClient(1);
    StunCandidate host, srflx, relay;
    const long long before = clock_.now_ms();
    EXPECT_EQ(pellam::GetCandidates(Snapshot(), sock_, &host, &srflx, &relay, 1, Server(0),
                                    Server(1)),
              0);
    // 400 passes of 5 ms.
    EXPECT_EQ(clock_.now_ms() - before, 2000);
    server_.wait_idle();
    // GetCandidates asks for one Allocate; the other four requests come from the timers it polls
    // during its passes.
    EXPECT_EQ(server_.received(STUN_ALLOCATE_REQUEST), 5u);
    // No client for the server asked for, or another value of which: nothing is sent.
    server_.clear_record();
    EXPECT_EQ(pellam::GetCandidates(Snapshot(), sock_, &host, &srflx, &relay, 0, Server(0),
                                    Server(1)),
              0);
    EXPECT_EQ(pellam::GetCandidates(Snapshot(), sock_, &host, &srflx, &relay, 2, Server(1),
                                    Server(1)),
              0);
    server_.wait_idle();
    EXPECT_TRUE(server_.datagrams().empty());
}

TEST_F(CandidatesManualTest, GetMultiCandidatesFillsAtMostCountSets) {
    // All three clients know their addresses before the first call, so the number of sets depends
    // on count alone.
    for (int i : {0, 1, 2}) NewClient(i)->SendAllocate(sock_, true);
    Exchange();
    StunCandidateSet sets[3];
    int count = 1;
    EXPECT_EQ(pellam::GetMultiCandidates(Snapshot(), sock_, sets, &count), 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(sets[0].fd, sock_);
    // count was overwritten with 1 by the first call and has to be set again; it is a capacity on
    // entry.
    count = 3;
    EXPECT_EQ(pellam::GetMultiCandidates(Snapshot(), sock_, sets, &count), 3);
    std::vector<uint16_t> relay_ports;
    for (const StunCandidateSet& s : sets) relay_ports.push_back(s.relay.port);
    EXPECT_EQ(relay_ports, (std::vector<uint16_t>{5000, 5000, 5000}));
    EXPECT_STREQ(sets[2].srflx.type, "srflex");
}

TEST_F(CandidatesManualTest, SendAllocateRequestAndSendIndicationNeedAClientOfTheSocket) {
    // The snapshot is still empty here, so the single request counted below belongs to the second
    // call.
    EXPECT_EQ(pellam::SendAllocateRequest(Snapshot(), sock_), 1);
    NewClient(0);
    EXPECT_EQ(pellam::SendAllocateRequest(Snapshot(), sock_), 0);
    server_.wait_idle();
    EXPECT_EQ(server_.received(STUN_ALLOCATE_REQUEST), 1u);

    char out[1500] = {};
    // length is the payload size on entry and would change with an encoded message, so a 4 that
    // stays shows nothing was built.
    int length = 4;
    pellam::CreateSendIndication(Snapshot(), sock_, Server(1), out, "abcd", &length);
    EXPECT_EQ(length, 4);  // no client for that server: nothing changes
    pellam::CreateSendIndication(Snapshot(), sock_, Server(0), out, "abcd", &length);
    EXPECT_EQ(length, 4);  // no peer learnt yet
}

// Tests where the double answers in real time while the library sleeps: time runs faster.
class CandidatesFastTest : public ClientFixture {
protected:
    CandidatesFastTest() : ClientFixture(&clock_) {}
    void TearDown() override {
        // The adapter source is process-wide; without this reset the list of one test would still
        // be in force in the next.
        pellam::set_adapter_source(nullptr);
        ClientFixture::TearDown();
    }
    StunServerAddr Server(int i) {
        StunServerAddr s{};
        std::snprintf(s.ip, sizeof s.ip, "%s", server_.ip(i).c_str());
        s.port = server_.port(i);
        return s;
    }
    FastClock clock_{10};
};

TEST_F(CandidatesFastTest, RtpGatheringFillsTheSetOfTheServerThatAnswered) {
    StunScript a_silent;
    // Silences server 0 alone, so the only set comes from the second place in the list.
    a_silent.socket_silent[0] = true;
    server_.set_script(a_silent);
    const StunServerAddr servers[2] = {Server(0), Server(1)};
    StunCandidateSet out[2];
    // A pattern that is not zero shows whether the function clears the sets itself.
    std::memset(out, 0xAB, sizeof out);
    int filled = 2;
    const int fd = pellam::GetRtpMultiCandidates(0, 0, servers, 2, out, &filled);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(filled, 1);
    StunCandidateSet cleared{};
    EXPECT_EQ(std::memcmp(&out[0], &cleared, sizeof cleared), 0);
    // Gathering does not store a descriptor in the set, since the temporary socket is closed by
    // the time it returns; the field keeps its cleared 0.
    EXPECT_EQ(out[1].fd, 0);
    EXPECT_STREQ(out[1].relay.type, "relay");
    EXPECT_EQ(out[1].relay.port, 5000);
    EXPECT_STREQ(out[1].srflx.ip, "127.0.0.1");
    // Port 0 was asked for, so the host port is the one the system chose, and it matches the port
    // the server saw.
    EXPECT_EQ(out[1].host.port, out[1].srflx.port);
}

TEST_F(CandidatesFastTest, RtpGatheringWritesOnlyBelowTheCapacityGiven) {
    StunScript a_silent;
    a_silent.socket_silent[0] = true;
    server_.set_script(a_silent);
    const StunServerAddr servers[2] = {Server(0), Server(1)};
    StunCandidateSet out[2];
    std::memset(out, 0xAB, sizeof out);
    // Room for one set with two servers listed: the one that answers has index 1, outside the
    // capacity, so nothing is counted and out[1] keeps its pattern.
    int filled = 1;
    pellam::GetRtpMultiCandidates(0, 0, servers, 2, out, &filled);
    EXPECT_EQ(filled, 0);
    StunCandidateSet untouched;
    std::memset(&untouched, 0xAB, sizeof untouched);
    EXPECT_EQ(std::memcmp(&out[1], &untouched, sizeof untouched), 0);

    // One more than the limit of 20. The 7 is an arbitrary mark that must survive, because this
    // refusal does not write filled.
    StunServerAddr many[21] = {};
    filled = 7;
    EXPECT_EQ(pellam::GetRtpMultiCandidates(0, 0, many, 21, nullptr, &filled), 0);
    EXPECT_EQ(filled, 7);
}

TEST_F(CandidatesFastTest, RtpCandidatesFromTheMediaServer) {
    StunCandidate host, srflx, relay;
    EXPECT_GE(pellam::GetRtpCandidates(0, 0, {server_.ip(2), server_.port(2)}, &host, &srflx,
                                       &relay),
              0);
    EXPECT_STREQ(relay.ip, "127.0.0.2");
    EXPECT_STREQ(host.type, "host");
    StunScript silent;
    silent.silent = true;
    server_.set_script(silent);
    // Uses the records filled by the first call again, so the empty relay ip below proves that
    // failure clears them.
    EXPECT_EQ(pellam::GetRtpCandidates(0, 0, {server_.ip(2), server_.port(2)}, &host, &srflx,
                                       &relay),
              -1);
    EXPECT_EQ(relay.ip[0], '\0');
}

class NatTypeTest : public CandidatesFastTest {
protected:
    void SetUp() override {
        // Assigning replaces the clock's state but not its address, so the pointer handed to
        // ClientFixture in the constructor stays valid. It comes before the base SetUp so that the
        // set-up already runs on the new clock.
        clock_ = FastClock(20);
        CandidatesFastTest::SetUp();
    }
    // Builds a new client for each case, so neither a learnt address nor the adapter list, which a
    // client fills only once, carries over.
    int Detect(std::vector<std::string> adapters, const StunScript& script) {
        // Captures the list by value because the source outlives this call.
        pellam::set_adapter_source([adapters] { return adapters; });
        server_.set_script(script);
        stimanager def;
        def.SetServer(server_.ip(0).c_str(), server_.port(0), 0, "127.0.0.1");
        EXPECT_EQ(def.StartWithoutSocket(server_.port(0), 0), PJ_SUCCESS);
        return pellam::GetNatType(&def);
    }
};

TEST_F(NatTypeTest, OpenBlockedOrBehindANat) {
    StunScript answering;
    StunScript silent;
    silent.silent = true;
    StunScript nat;
    // A fixed mapped address that none of the adapter lists below contains, as a server sees it
    // through a NAT.
    nat.mapped.fill(sockaddr_in{AF_INET, htons(40000), {htonl(0xC6336407)}, {}});
    EXPECT_EQ(Detect({"10.1.1.1", "127.0.0.1"}, answering), 2);
    EXPECT_EQ(pellam::last_nat_type(), 2);
    // The adapter is not the loopback, so this 3 can only come from the blocked result.
    EXPECT_EQ(Detect({"10.1.1.1"}, silent), 3);
    EXPECT_EQ(Detect({"127.0.0.1"}, nat), 3);
    EXPECT_EQ(Detect({"10.1.1.1"}, nat), 9);
    EXPECT_EQ(pellam::GetNatType(nullptr), 9);
}

}  // namespace
