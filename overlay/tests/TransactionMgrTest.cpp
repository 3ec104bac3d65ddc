// The transaction manager: ids and their texts, the factory, the tables, peer addresses of
// responses, timer arguments, chains and settings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "EngineTestSupport.h"
#include "ProbeTransaction.h"
#include "ScopedMaker.h"
#include "transaction/TransactionFactory.h"

using namespace VYNFramework;
using namespace enginetest;

namespace {

// Calls the transaction manager directly from the test thread, with no workers or sockets running.
// The id counter is static and shared by the whole process, so its two tests need no fixture and
// depend on their order. The other tests go through the fixture, which installs a node for the id
// texts and releases the manager afterwards, so that tables, chains and time-outs do not leak from
// one test into the next.
class Manager : public ::testing::Test {
protected:
    Manager() { LocalNode::install(&node); }
    ~Manager() override {
        // The manager goes while its node is still installed; the next instance() call then makes
        // a new one.
        TransactionMgr::release();
        LocalNode::install(nullptr);
    }
    TestNode node;
    // Member initialisers run before the constructor body, so the manager is obtained before this
    // node is installed. Creating it must not depend on the node.
    TransactionMgr& mgr = *TransactionMgr::instance();
};

}  // namespace

// First in this file: in a fresh process the counter has not moved yet.
TEST(TransactionIds, StartAtARandomPointOfTheirRange) {
    // The counter moves before it is returned, so a fixed start at kFirstId would show up as
    // kFirstId + 1.
    const uint32_t first = TransactionMgr::next_transaction_id();
    EXPECT_GE(first, TransactionMgr::kFirstId);
    EXPECT_LT(first, TransactionMgr::kIdLimit);
    EXPECT_NE(first, TransactionMgr::kFirstId + 1) << "not the fixed start";
}

TEST(TransactionIds, CountUpAndWrapWithinTheirRange) {
    TransactionMgr::seed_transaction_ids(0xfe000000u);
    EXPECT_EQ(TransactionMgr::next_transaction_id(), 0xfe000001u);
    EXPECT_EQ(TransactionMgr::next_transaction_id(), 0xfe000002u);
    EXPECT_EQ(TransactionMgr::next_transaction_id(), 0xfe000003u);
    // From 0xfefffffd the next id is 0xfefffffe, the last one before the wrap; 0xfeffffff is
    // skipped. The wrap hands out 0xfe000000 itself, whereas seeding with that value gives
    // 0xfe000001 first.
    TransactionMgr::seed_transaction_ids(0xfefffffdu);
    EXPECT_EQ(TransactionMgr::next_transaction_id(), 0xfefffffeu);
    EXPECT_EQ(TransactionMgr::next_transaction_id(), 0xfe000000u);
    EXPECT_EQ(TransactionMgr::next_transaction_id(), 0xfe000001u);
}

TEST_F(Manager, IdTextIsTheNodeIdInHexFollowedByTheDecimalId) {
    const std::string text = mgr.make_transaction_id(0xfe000001u);
    EXPECT_EQ(text,
              "000102030405060708090a0b0c0d0e0f10111213"
              "4261412865");
    // Twenty id bytes make 40 hex digits, and 0xfe000001 is 4261412865 with 10 more. There is no
    // separator, but the hex part has a fixed length, so the text stays unambiguous.
    EXPECT_EQ(text.size(), 50u);
    // A parameter object with nothing set in it leads to the local node's text.
    VYN_Param param;
    EXPECT_EQ(mgr.make_transaction_id_from_param(&param, 0xfe000001u), text);
}

TEST_F(Manager, FactoryMakesOnlyBuiltKindsOfItsCodes) {
    uint32_t id = 7;
    EXPECT_EQ(mgr.create_transaction(COMMON_REQUEST_FROM_SN, &id), nullptr);
    EXPECT_EQ(mgr.create_transaction(255, &id), nullptr);
    EXPECT_EQ(mgr.create_transaction(-1, &id), nullptr);
    EXPECT_EQ(id, 7u) << "untouched";

    Transaction* login = nullptr;
    {
        // The maker is in place only within this block; the transaction made through it lives on
        // and belongs to the caller, who deletes it.
        const ScopedMaker probe(AUTHENTICATE_TO_SN, &LoginProbe::make);
        login = mgr.create_transaction(AUTHENTICATE_TO_SN, &id);
    }
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->get_type(), AUTHENTICATE_TO_SN);
    EXPECT_GE(id, TransactionMgr::kFirstId);
    delete login;

    Transaction* keep_alive = mgr.create_transaction(REMOTE_KEEP_ALIVE, &id);
    ASSERT_NE(keep_alive, nullptr);
    EXPECT_EQ(keep_alive->get_name(), "Remote_Keep_Alive");
    EXPECT_EQ(keep_alive->get_origin(), Transaction::ORIGIN_REMOTE);
    delete keep_alive;
}

TEST_F(Manager, WorkerBindingIsUniqueAndKnowsWhereItsTransactionSent) {
    // This is no real object. The test works only as long as the manager stores and compares the
    // pointer without following it.
    auto* worker = reinterpret_cast<VYNWorkerThread*>(0x1000);
    EXPECT_EQ(mgr.add_transaction_to_worker("t1", worker), SUCCESS);
    EXPECT_EQ(mgr.add_transaction_to_worker("t1", worker), TRANSC_ID_EXIST);
    EXPECT_EQ(mgr.find_worker("t1"), worker);

    VYNWorkerThread* found = nullptr;
    EXPECT_EQ(mgr.find_worker_for("t1", "127.0.0.1", 4000, &found), SHOULD_NOT_BE_HERE)
        << "nothing was sent yet";
    mgr.set_peer_address("t1", "127.0.0.1", 4000);
    // A wrong port and a wrong address are each refused on their own, and the output pointer stays
    // null.
    EXPECT_EQ(mgr.find_worker_for("t1", "127.0.0.1", 4001, &found), SHOULD_NOT_BE_HERE);
    EXPECT_EQ(mgr.find_worker_for("t1", "127.0.0.2", 4000, &found), SHOULD_NOT_BE_HERE);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(mgr.find_worker_for("t1", "127.0.0.1", 4000, &found), SUCCESS);
    EXPECT_EQ(found, worker);
    // The new address replaces the old one instead of joining it, so the earlier peer is refused
    // from here on.
    mgr.set_peer_address("t1", "127.0.0.3", 5000);  // a redirect of its own
    EXPECT_EQ(mgr.find_worker_for("t1", "127.0.0.3", 5000, &found), SUCCESS);
    EXPECT_EQ(mgr.find_worker_for("t1", "127.0.0.1", 4000, &found), SHOULD_NOT_BE_HERE);

    EXPECT_TRUE(mgr.delete_transaction_to_worker("t1"));
    EXPECT_FALSE(mgr.delete_transaction_to_worker("t1"));
    // The result changes from SHOULD_NOT_BE_HERE to TRANSC_NOT_EXIST, which tells a wrong sender
    // from an unknown transaction.
    EXPECT_EQ(mgr.find_worker_for("t1", "127.0.0.3", 5000, &found), TRANSC_NOT_EXIST);
}

TEST_F(Manager, ExpiryWithoutATransactionFreesItsArgumentOnce) {
    char* arg = new char[8];
    std::strcpy(arg, "ended");
    mgr.add_timer_arg(arg);
    EXPECT_EQ(mgr.on_timeout(TimeValue(), arg), 0);  // frees it
    // The pointer is already dangling and serves only as a key, so the lookup may compare it but
    // not read through it. False tells a canceller not to free it again.
    EXPECT_FALSE(mgr.remove_timer_arg(arg)) << "a canceller finds nothing to free";
    EXPECT_EQ(mgr.on_timeout(TimeValue(), nullptr), 0);
}

TEST_F(Manager, Chains) {
    uint32_t chain = 0;
    EXPECT_EQ(mgr.create_chain(10, &chain), SUCCESS);
    EXPECT_EQ(chain, 10u);
    // Creating a chain adds no member, not even the id it is named after, so 10 is added
    // separately.
    EXPECT_EQ(mgr.add_in_chain(10, 10), SUCCESS);
    EXPECT_EQ(mgr.add_in_chain(10, 11), SUCCESS);
    chain = 0;
    EXPECT_EQ(mgr.create_chain(10, &chain), ALREADY_EXIST);
    EXPECT_EQ(chain, 0u);

    uint32_t header = 0;
    // Reading the header also removes it: the list 10, 11 yields 10, then 11, then NOT_FOUND with
    // the output left alone.
    EXPECT_EQ(mgr.get_chain_header(10, &header), SUCCESS);
    EXPECT_EQ(header, 10u);
    EXPECT_EQ(mgr.get_chain_header(10, &header), SUCCESS);
    EXPECT_EQ(header, 11u) << "the second create left the list alone";
    header = 0;
    EXPECT_EQ(mgr.get_chain_header(10, &header), NOT_FOUND);
    EXPECT_EQ(header, 0u);
    EXPECT_EQ(mgr.add_in_chain(10, 12), SUCCESS) << "a list emptied by popping stays";

    // Unlike popping, deleting the last member removes the chain itself.
    EXPECT_EQ(mgr.delete_from_chain(10, 12), SUCCESS);
    EXPECT_EQ(mgr.add_in_chain(10, 13), NOT_FOUND) << "the last member took the chain along";
    EXPECT_EQ(mgr.delete_from_chain(10, 13), NOT_FOUND);
    EXPECT_EQ(mgr.delete_chain(10), NOT_FOUND);
}

TEST_F(Manager, TimeoutSettersRefuseValuesBelowOneMillisecond) {
    LogCapture log;
    EXPECT_EQ(mgr.set_global_transaction_timeout(0), INVALID_PARAM);
    EXPECT_EQ(log.count("set_global_transaction_timeout() with invalid param 0"), 1u);
    // The refused 0 left the default of 10000 in place.
    EXPECT_EQ(mgr.get_transaction_timeout(), 10000);
    EXPECT_EQ(mgr.set_keepalive_timeout(0), INVALID_PARAM);
    EXPECT_EQ(log.count("Keep-alive timeout"), 0u) << "refused silently";
    EXPECT_EQ(mgr.set_global_transaction_timeout(11000), SUCCESS);
    EXPECT_EQ(log.count("Transaction timeout set to 11s"), 1u);
    EXPECT_EQ(mgr.set_keepalive_timeout(1), SUCCESS);
    EXPECT_EQ(mgr.get_keepalive_timeout(), 1);
}
