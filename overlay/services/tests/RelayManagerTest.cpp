// The relay manager without threads: score, choice, merge, detection order, removal, bandwidth.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeRelayBridge.h"
#include "services/RelayManager.h"
#include "services/RelayTiming.h"

namespace VYNFramework {
namespace {

// Drives a relay manager directly, without a detector or a running thread, and checks its answers
// and the reports on the fake bridge. Each test fills the manager through the fixture's add or
// through SetRelayServerLists, may feed in measurements, and then asks for a choice, the next
// relay to measure or a removal. Scores come from the formula in the measuring tests and are
// written straight into the relays in the choice tests.
struct RelaySpec {
    RelayKind kind;
    const char* ip;
    // 0 stands for a relay that was not measured yet.
    double score;
    double delay = 10;
    double loss = 0;
};

class RelayManagerTable : public ::testing::Test {
protected:
    // A choice without relays waits for a fetch; with a 10 ms second that wait stays short.
    void SetUp() override { set_relay_second_ms(10); }
    void TearDown() override { set_relay_second_ms(1000); }

    void add(const std::vector<RelaySpec>& specs) {
        RelayLists fetched;
        for (const auto& s : specs) {
            auto relay = std::make_unique<RelayServer>(s.ip, "area", kIspOther, 5001, 9000);
            // Set before the merge: a relay new to the manager is taken over with the values it
            // carries.
            relay->info().dScore = s.score;
            relay->info().dDelay = s.delay;
            relay->info().dLossRate = s.loss;
            fetched[s.kind].push_back(std::move(relay));
        }
        // Keep what is already known: merge the known relays back in as well.
        for (int kind = 0; kind < kRelayKindCount; ++kind)
            for (const auto& known : manager.Snapshot(static_cast<RelayKind>(kind)))
                fetched[kind].push_back(std::make_unique<RelayServer>(known));
        manager.SetRelayServerLists(fetched);
    }
    // Returns the addresses in the order chosen and leaves the manager's own result in chose, so a
    // test can check both.
    std::vector<std::string> choose(int count, const std::vector<std::string>& excluded = {}) {
        std::vector<iRelayServer> out;
        chose = manager.GetRelayServer(out, excluded, count);
        std::vector<std::string> ips;
        for (const auto& r : out) ips.push_back(r.szIP);
        return ips;
    }

    FakeRelayBridge bridge;
    RelayManager manager{&bridge};
    bool chose = false;
};

TEST(RelayScore, FollowsTheFormulaAndItsLimits) {
    struct Case {
        float loss, late, jitter, delay;
        double expected;
    } cases[] = {
        {0, 0, 0, 0, 5.0},
        {0, 0, 100, 0, 3.5},
        {0, 0, 1000, 0, 3.5},
        {0, 0, 0, 5000, 1.5},
        {0, 0, 0, 9000, 1.5},
        {0, 0, 50, 2500, 5 * 0.85f * 0.65f},
        {25, 0, 0, 0, 5 * std::exp(-1.0f)},
        {0, 25, 0, 0, 5 * std::exp(-1.0f)},
        {-1, 0, 0, 0, -1},
        {0, 0, 0, -0.5f, -1},
    };
    // The cases fit 5 points times three factors. Loss or late packets of 25 give exp(-1). Jitter
    // takes off up to 0.3, reached at 100, and delay up to 0.7, reached at 5000. Jitter 50 with
    // delay 2500 gives 5 * 0.85 * 0.65 = 2.7625. A negative loss or delay gives -1 instead of a
    // score.
    for (const auto& c : cases)
        EXPECT_NEAR(RelayServer::CalculateScore(c.loss, c.late, c.jitter, c.delay), c.expected,
                    1e-5)
            << c.loss << " " << c.late << " " << c.jitter << " " << c.delay;
}

TEST(RelayScore, AMeasurementWithoutDataCountsAFailureACancelledRelayIgnoresAll) {
    RelayServer relay("10.0.0.5", "north", kIspDianxin, 5001, 9000);
    // The last argument is the data length, and 0 makes this a failure that leaves the measurement
    // count alone.
    relay.SetAttributes(1, 2, 30, 0, 20.7, 0);
    EXPECT_EQ(relay.fail_times(), 1);
    EXPECT_EQ(relay.detect_times(), 0);
    relay.SetAttributes(0, 0, 0, 0, 20.7, 1000);
    EXPECT_EQ(relay.info().dScore, 5.0);
    // The duration of 20.7 is cut to whole seconds, not rounded.
    EXPECT_EQ(relay.total_duration(), 20);
    EXPECT_EQ(relay.total_packet_len(), 1000);
    relay.set_cancel_detect(true);
    // Once cancelled, the relay ignores both kinds of result: an empty one that would add a
    // failure and one with data that would lower the score.
    relay.SetAttributes(50, 50, 500, 50, 20, 0);
    relay.SetAttributes(50, 50, 500, 50, 20, 10);
    EXPECT_EQ(relay.fail_times(), 1);
    EXPECT_EQ(relay.info().dScore, 5.0);
}

TEST_F(RelayManagerTable, ChoiceCases) {
    struct Case {
        const char* what;
        std::vector<RelaySpec> relays;
        int count;
        std::vector<std::string> excluded;
        std::vector<std::string> expected;
    } cases[] = {
        {"BGP first, then the best same-operator relays (nCount + 1)",
         {{kSameAreaSameOperator, "1.0.0.1", 3}, {kSameAreaSameOperator, "1.0.0.2", 4},
          {kSameAreaSameOperator, "1.0.0.3", 4}, {kSameAreaBGP, "1.0.0.9", 4}},
         2, {}, {"1.0.0.9", "1.0.0.2", "1.0.0.3"}},
        {"a request for 1 gives the BGP and the same-operator relay",
         {{kSameAreaSameOperator, "1.0.0.1", 4}, {kDiffAreaBGP, "1.0.0.9", 4}},
         1, {}, {"1.0.0.9", "1.0.0.1"}},
        {"equal scores keep their order; kinds in their order",
         {{kDiffAreaDiffOperator, "2.0.0.1", 4}, {kSameAreaDiffOperator, "2.0.0.2", 4},
          {kDiffAreaSameOperator, "2.0.0.3", 2}, {kDiffAreaSameOperator, "2.0.0.4", 2}},
         4, {}, {"2.0.0.3", "2.0.0.4", "2.0.0.2", "2.0.0.1"}},
        {"tolerances: delay 100.0000005 and score 0.0999995 qualify, 0.09999 only under take-all",
         {{kSameAreaSameOperator, "3.0.0.1", 0.09999}, {kSameAreaSameOperator, "3.0.0.2", 0.0999995},
          {kSameAreaSameOperator, "3.0.0.3", 1, 100.0000005}},
         2, {}, {"3.0.0.3", "3.0.0.2"}},
        {"unmeasured relays come only under take-all",
         {{kSameAreaSameOperator, "4.0.0.1", 0}, {kSameAreaSameOperator, "4.0.0.2", 4}},
         2, {}, {"4.0.0.2", "4.0.0.1"}},
        {"too much delay or loss waits for the doubled limits",
         {{kSameAreaSameOperator, "5.0.0.1", 4, 150}, {kSameAreaSameOperator, "5.0.0.2", 4, 10, 0.2},
          {kSameAreaSameOperator, "5.0.0.3", 2}},
         3, {}, {"5.0.0.3", "5.0.0.1", "5.0.0.2"}},
        {"exclusions are never chosen",
         {{kSameAreaSameOperator, "6.0.0.1", 4}, {kSameAreaSameOperator, "6.0.0.2", 3},
          {kSameAreaBGP, "6.0.0.9", 4}},
         5, {"6.0.0.9", "6.0.0.1"}, {"6.0.0.2"}},
    };
    // The first case asks for 2 and gets 3, because the BGP relay comes on top of the count. In
    // the tolerance case, 0.0999995 is within a millionth of 0.1 and passes, while 0.09999 misses
    // by ten times that and is left out once two are found. In the delay case, 150 is over 100 but
    // under the doubled 200, so that relay follows one with a lower score that passed the first
    // round.
    for (const auto& c : cases) {
        // A limit of 0 removes all relays, even those without a failure. Since add keeps what is
        // known, the relays of one case would otherwise turn up in the next.
        manager.CheckRelayList(0);
        add(c.relays);
        EXPECT_EQ(choose(c.count, c.excluded), c.expected) << c.what;
        EXPECT_TRUE(chose) << c.what;
    }
}

TEST_F(RelayManagerTable, AChoiceOfManyReportsAllRelaysAndTheChosenOnes) {
    add({{kSameAreaSameOperator, "7.0.0.1", 4.5, 12.5, 0.01}, {kDiffAreaBGP, "7.0.0.2", 3},
         {kSameAreaSameOperator, "7.0.0.3", 4}});
    // Two were asked for: the best BGP relay comes first, and two of the same operator follow.
    EXPECT_EQ(choose(2).size(), 3u);
    const auto reports = bridge.reports();
    ASSERT_EQ(reports.size(), 2u) << "the last list was asked for more than one";
    EXPECT_EQ(reports[0].rfind("[rm] AllRelayServer return: IP:7.0.0.1 Port:5001 Domain:area "
                               "ISP:BGP Delay:12.50 Loss:0.01 Jitter:0.00 Score:4.50 IP:7.0.0.3",
                               0),
              0u)
        << reports[0];
    // The chosen list starts with the BGP relay although its score of 3 is the lowest.
    EXPECT_NE(reports[1].find("[rm] GetRelayServerByAttribute return: IP:7.0.0.2"), std::string::npos);
    const size_t reports_before = bridge.reports().size();
    EXPECT_EQ(choose(1).size(), 2u);
    EXPECT_EQ(bridge.reports().size(), reports_before) << "a list asked for one: no reports";
    EXPECT_NE(reports[1].find(" Jitt:0.00"), std::string::npos);
}

TEST_F(RelayManagerTable, WithNoRelaysAChoiceFetchesOnceAndWaitsForTheEndOfTheFetch) {
    // Nobody answers the fetch, so the choice waits out its time limit and returns false with an
    // empty list.
    EXPECT_TRUE(choose(2).empty());
    EXPECT_FALSE(chose);
    EXPECT_EQ(bridge.fetches(), std::vector<std::string>{"MediaTraverser"});
    manager.fetch_ended().set();  // an earlier fetch ended unobserved: the wait ends at once
    EXPECT_TRUE(choose(1).empty());
    // The signal ended the wait but brought no relays, so the second choice had asked for a fetch
    // of its own.
    EXPECT_EQ(bridge.fetches().size(), 2u);
}

TEST_F(RelayManagerTable, AMergeKeepsMeasurementsAndReportsAMissingRelay) {
    add({{kSameAreaSameOperator, "8.0.0.1", 0}, {kSameAreaSameOperator, "8.0.0.2", 0}});
    ASSERT_TRUE(manager.SetRelayServerAttributes("8.0.0.1", 1, 0, 20, 0, 20, 500));
    // An address the manager does not know is refused and adds no relay.
    EXPECT_FALSE(manager.SetRelayServerAttributes("9.9.9.9", 1, 0, 20, 0, 20, 500));
    RelayLists fetched;
    for (int i = 0; i < 2; ++i)  // listed twice: kept once
        fetched[kSameAreaSameOperator].push_back(
            std::make_unique<RelayServer>("8.0.0.1", "area", kIspOther, 5001, 9000));
    fetched[kDiffAreaBGP].push_back(
        std::make_unique<RelayServer>("8.0.0.3", "south", kIspOther, 5001, 9000));
    manager.SetRelayServerLists(fetched);
    // The manager takes the relay objects over and leaves the caller's lists empty, so they cannot
    // be handed in a second time.
    for (const auto& list : fetched) EXPECT_TRUE(list.empty());
    const auto same = manager.Snapshot(kSameAreaSameOperator);
    ASSERT_EQ(same.size(), 1u);
    // The known relay wins over the fetched one with the same address, which carries no
    // measurement.
    EXPECT_EQ(same[0].detect_times(), 1) << "the known object stays";
    EXPECT_GT(same[0].info().dScore, 4.0);
    EXPECT_EQ(manager.Snapshot(kDiffAreaBGP).size(), 1u);
    EXPECT_EQ(bridge.reports(),
              std::vector<std::string>{"[rm] not exist in current vyn del the relay 8.0.0.2:5001"});
}

TEST_F(RelayManagerTable, DetectionMeasuresEachRelayOncePerCycleByKindThenLongestWaiting) {
    add({{kDiffAreaDiffOperator, "9.0.0.1", 0}, {kSameAreaBGP, "9.0.0.2", 0},
         {kSameAreaSameOperator, "9.0.0.3", 0}, {kSameAreaSameOperator, "9.0.0.4", 0}});
    // 9.0.0.4 waited longest.
    RelayLists none;
    std::vector<std::string> order;
    // Filled with a copy at each call; the values given here are placeholders.
    RelayServer picked("", "", 0, 0, 0);
    // Four relays and five calls: the fifth call finds each relay already measured and has to
    // begin the next cycle.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(manager.GetRelayServerForDetect(picked));
        order.push_back(picked.info().szIP);
    }
    // Kind comes before the order of adding: both same-operator relays are picked first, then the
    // BGP one, and the kDiffAreaDiffOperator relay last although it was added first.
    EXPECT_EQ(order[0], "9.0.0.3");
    EXPECT_EQ(order[1], "9.0.0.4");
    EXPECT_EQ(order[2], "9.0.0.2");
    EXPECT_EQ(order[3], "9.0.0.1");
    // Both were picked within moments of each other, so either may count as the one that waited
    // longer.
    EXPECT_TRUE(order[4] == "9.0.0.3" || order[4] == "9.0.0.4") << "a new cycle";
}

TEST_F(RelayManagerTable, AFailedRelayIsRemovedWithItsReportAndACancelledOneNeverFails) {
    add({{kSameAreaSameOperator, "10.0.0.1", 0}, {kDiffAreaBGP, "10.0.0.2", 0}});
    // The cancel has to come before the measurements, because a failure already counted is what
    // the check below looks at.
    ASSERT_TRUE(manager.setCancelDetectStatus("10.0.0.2", true));
    manager.SetRelayServerAttributes("10.0.0.1", 0, 0, 0, 0, 20, 0);
    manager.SetRelayServerAttributes("10.0.0.2", 0, 0, 0, 0, 20, 0);
    manager.CheckRelayList(1);
    EXPECT_EQ(bridge.reports(), std::vector<std::string>{"[rm] detect error del relay 10.0.0.1:5001"});
    EXPECT_EQ(manager.RelayCount(), 1u);
    // With a limit of 0 no failure is needed, so the cancelled relay goes too and gets the same
    // report.
    manager.CheckRelayList(0);
    EXPECT_EQ(manager.RelayCount(), 0u);
    EXPECT_EQ(bridge.reports_starting("[rm] detect error del relay "), 2u);
}

TEST_F(RelayManagerTable, UploadBandwidthOnlyGrowsAndIsReported) {
    int current = 0, maximum = 0;
    // Before a first value both bands are -1, and so is the return value, which repeats the
    // current band.
    EXPECT_EQ(manager.GetUpBandWidth(&current, &maximum), -1);
    EXPECT_EQ(current, -1);
    EXPECT_EQ(maximum, -1);
    EXPECT_EQ(bridge.reports().back(), "[rm] CurrentBand=-1,MaxBand=-1");
    EXPECT_TRUE(manager.SetMaxUpLoadBand(2000));
    // A smaller value is refused with false and the stored one stays; the current band below
    // follows the same rule.
    EXPECT_FALSE(manager.SetMaxUpLoadBand(1000));
    EXPECT_TRUE(manager.SetUpLoadBand(800));
    EXPECT_FALSE(manager.SetUpLoadBand(400));
    EXPECT_EQ(manager.GetUpBandWidth(&current, &maximum), 800);
    // The two bands are kept apart: setting the current one to 800 leaves the maximum at 2000.
    EXPECT_EQ(maximum, 2000);
}

}  // namespace
}  // namespace VYNFramework
