// Relay discovery: one table of published items against the client's area and operator, and the
// fetch receiver's hand-over at the end of a fetch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeRelayBridge.h"
#include "services/GetRelayServerCallBack.h"
#include "services/RelayAnswer.h"

namespace VYNFramework {
namespace {

// Feeds hand-built answer texts first to the parser alone and then through the fetch receiver into
// a relay manager. An answer is JSON with a list of items, and each item names a relay's service
// address, its test address and optionally its area and operator. Values of a fetch are collected
// under its number, and the final call for that number hands them to the manager, which replaces
// its relays, tells the bridge what it dropped and signals the end of the fetch.
std::string item(const std::string& value, const std::string& test, const std::string& domain,
                 const std::string& isp) {
    std::string load = "{\"iperfipport\":\"" + test + "\"";
    if (!domain.empty()) load += ",\"domain\":\"" + domain + "\"";
    if (!isp.empty()) load += ",\"isp\":\"" + isp + "\"";
    return "{\"value\":\"" + value + "\",\"load_info\":" + load + "}}";
}

// An empty list gives {"resource":[]}, which is valid JSON without relays; one of the tests below
// depends on that.
std::string answer(const std::vector<std::string>& items) {
    std::string text = "{\"resource\":[";
    for (size_t i = 0; i < items.size(); ++i) text += (i ? "," : "") + items[i];
    return text + "]}";
}

TEST(RelayAnswerTable, ItemsAreSortedIntoTheSixKindsOrSkipped) {
    struct Case {
        const char* what;
        std::string local_area;
        int local_isp;
        std::string item;
        // At most one of the six lists gets the relay, and the loop below checks that the others
        // stay empty.
        int kind;  // -1: no relay
        // A result of 0 does not promise a relay: an item whose test address differs from its
        // service address is skipped with 0, while a value without a prefix gives -1.
        int result;
    } cases[] = {
        {"same area same operator", "north", kIspDianxin,
         item("udp:10.0.0.5:9000", "10.0.0.5:5001", "north", "DIANXIN"), kSameAreaSameOperator, 0},
        {"other area same operator", "north", kIspDianxin,
         item("udp:10.0.0.5:9000", "10.0.0.5:5001", "south", "DIANXIN"), kDiffAreaSameOperator, 0},
        {"BGP against DIANXIN, same area", "north", kIspDianxin,
         item("udp:10.0.0.5:9000", "10.0.0.5:5001", "north", "BGP"), kSameAreaBGP, 0},
        {"BGP against DIANXIN, other area", "north", kIspDianxin,
         item("udp:10.0.0.5:9000", "10.0.0.5:5001", "south", "BGP"), kDiffAreaBGP, 0},
        {"other operator, same area", "north", kIspDianxin,
         item("udp:10.0.0.5:9000", "10.0.0.5:5001", "north", "LIANTONG"), kSameAreaDiffOperator, 0},
        {"other operator, other area", "north", kIspDianxin,
         item("udp:10.0.0.5:9000", "10.0.0.5:5001", "south", "LIANTONG"), kDiffAreaDiffOperator, 0},
        {"a client of code 2 counts BGP as its own operator", "north", kIspOther,
         item("udp:10.0.0.5:9000", "10.0.0.5:5001", "north", "BGP"), kSameAreaSameOperator, 0},
        {"no isp: code 2", "north", kIspDianxin,
         item("udp:10.0.0.5:9000", "10.0.0.5:5001", "north", ""), kSameAreaBGP, 0},
        {"defaults BEIJING/DIANXIN", "BEIJING", kIspDianxin,
         item("udp:10.0.0.5:9000", "10.0.0.5:5001", "BEIJING", "DIANXIN"), kSameAreaSameOperator, 0},
        {"test address differs", "north", kIspDianxin,
         item("udp:10.0.0.5:9000", "10.0.0.6:5001", "north", "DIANXIN"), -1, 0},
        {"no prefix: unusable", "north", kIspDianxin,
         item("10.0.0.5:9000", "10.0.0.5:5001", "north", "DIANXIN"), -1, -1},
        {"test port missing", "north", kIspDianxin,
         item("udp:10.0.0.5:9000", "10.0.0.5:", "north", "DIANXIN"), -1, 0},
        {"not dotted IPv4", "north", kIspDianxin,
         item("udp:10.0.0.5.7:9000", "10.0.0.5.7:5001", "north", "DIANXIN"), -1, 0},
        {"domain over 63 characters", "north", kIspDianxin,
         item("udp:10.0.0.5:9000", "10.0.0.5:5001", std::string(64, 'd'), "DIANXIN"), -1, 0},
        {"not JSON", "north", kIspDianxin, "", -1, -1},
    };
    Logger log("RelayAnswerTest");
    for (const auto& c : cases) {
        RelayLists lists;
        // An empty item marks the case whose whole text is not JSON; the other cases wrap their
        // item in an answer.
        const std::string text = c.item.empty() ? std::string("{oops") : answer({c.item});
        EXPECT_EQ(ParseRelayAnswer(text.data(), text.size(), {c.local_area, c.local_isp}, lists, log),
                  c.result)
            << c.what;
        for (int kind = 0; kind < kRelayKindCount; ++kind)
            EXPECT_EQ(lists[kind].size(), kind == c.kind ? 1u : 0u) << c.what << " kind " << kind;
        // The field checks run for the cases in which the client and the relay are both DIANXIN in
        // one area, since those items share the same addresses and ports.
        if (c.kind == kSameAreaSameOperator && c.local_isp == kIspDianxin) {
            const iRelayServer& r = lists[c.kind].front()->info();
            EXPECT_STREQ(r.szIP, "10.0.0.5");
            // The service port comes from "value" and the test port from "iperfipport"; swapped,
            // the 9000 and 5001 here would show it.
            EXPECT_EQ(r.nVYNPort, 9000);
            EXPECT_EQ(r.nPort, 5001);
            EXPECT_EQ(r.nISP, kIspDianxin);
        }
    }
    RelayLists lists;
    // The middle item is a bare number and no object. It is passed over, and the tcp item behind
    // it is still read, so the prefix need not be udp.
    const std::string two = answer({item("udp:1.1.1.1:1", "1.1.1.1:2", "n", "LIANTONG"), "7",
                                    item("tcp:2.2.2.2:1", "2.2.2.2:2", "n", "LIANTONG")});
    EXPECT_EQ(ParseRelayAnswer(two.data(), two.size(), {"n", kIspLiantong}, lists, log), 0);
    EXPECT_EQ(lists[kSameAreaSameOperator].size(), 2u) << "a bad item leaves the others";
}

TEST(RelayFetchReceiver, RelaysOfTheAnswersAreHandedOverAtTheEnd) {
    FakeRelayBridge bridge;
    bridge.area = "north";
    RelayManager manager(&bridge);
    GetRelayServerCallBack receiver(manager);
    const std::string text = answer({item("udp:10.0.0.5:9000", "10.0.0.5:5001", "north", "DIANXIN")});
    // The fourth argument is 0 for a value and 1 for the end of the fetch; the sixth is the number
    // that ties the two together.
    receiver.OnGetValueResponse("MediaTraverser", text.c_str(), static_cast<int>(text.size()), 0,
                                nullptr, 1, nullptr);
    EXPECT_EQ(manager.RelayCount(), 0u) << "nothing before the end";
    // A wait of 0 only asks whether the end was signalled and does not block.
    EXPECT_FALSE(manager.fetch_ended().wait(0));
    receiver.OnGetValueResponse("MediaTraverser", nullptr, 0, 1, nullptr, 1, nullptr);
    EXPECT_EQ(manager.Snapshot(kSameAreaSameOperator).size(), 1u);
    EXPECT_TRUE(manager.fetch_ended().wait(0));
    // A fetch whose answer lacks the relay removes it.
    const std::string other =
        answer({item("udp:10.0.0.6:9000", "10.0.0.6:5001", "north", "DIANXIN")});
    receiver.OnGetValueResponse("MediaTraverser", other.c_str(), static_cast<int>(other.size()), 0,
                                nullptr, 2, nullptr);
    receiver.OnGetValueResponse("MediaTraverser", nullptr, 0, 1, nullptr, 2, nullptr);
    ASSERT_EQ(manager.RelayCount(), 1u);
    EXPECT_STREQ(manager.Snapshot(kSameAreaSameOperator).front().info().szIP, "10.0.0.6");
    EXPECT_EQ(bridge.reports_starting("[rm] not exist in current vyn del the relay 10.0.0.5:5001"), 1u);
}

TEST(RelayFetchReceiver, AFetchThatFailsOrTimesOutBetweenTwoGoodOnesKeepsTheRelays) {
    FakeRelayBridge bridge;
    bridge.area = "north";
    RelayManager manager(&bridge);
    GetRelayServerCallBack receiver(manager);
    const std::string text = answer({item("udp:10.0.0.5:9000", "10.0.0.5:5001", "north", "DIANXIN"),
                                     item("udp:10.0.0.7:9000", "10.0.0.7:5001", "north", "BGP")});
    // One complete fetch: the value first, then the end with the same number.
    const auto good = [&](unsigned fetch) {
        receiver.OnGetValueResponse("MediaTraverser", text.c_str(), static_cast<int>(text.size()),
                                    0, nullptr, fetch, nullptr);
        receiver.OnGetValueResponse("MediaTraverser", nullptr, 0, 1, nullptr, fetch, nullptr);
    };
    good(1);
    ASSERT_EQ(manager.RelayCount(), 2u);
    ASSERT_TRUE(manager.SetRelayServerAttributes("10.0.0.5", 1, 0, 20, 0, 20, 12500));
    ASSERT_TRUE(manager.fetch_ended().wait(0));
    // The time-out's final answer carries no value (a failed answer may come before it).
    receiver.OnGetValueResponse("MediaTraverser", nullptr, 0, 0, nullptr, 2, nullptr);
    receiver.OnGetValueResponse("MediaTraverser", nullptr, 0, 1, nullptr, 2, nullptr);
    // An answer that cannot be read is no answer either.
    receiver.OnGetValueResponse("MediaTraverser", "{oops", 5, 0, nullptr, 3, nullptr);
    receiver.OnGetValueResponse("MediaTraverser", nullptr, 0, 1, nullptr, 3, nullptr);
    // The end is signalled even when nothing is handed over; otherwise a caller waiting for relays
    // would sit out its whole time limit.
    EXPECT_TRUE(manager.fetch_ended().wait(0)) << "a waiting choice still hears the end";
    EXPECT_EQ(manager.RelayCount(), 2u);
    EXPECT_EQ(bridge.reports_starting("[rm] not exist"), 0u);
    ASSERT_EQ(manager.Snapshot(kSameAreaSameOperator).size(), 1u);
    EXPECT_EQ(manager.Snapshot(kSameAreaSameOperator).front().detect_times(), 1)
        << "the measurements stay";
    // A call placed now gets its relays at once, without waiting for a fetch.
    std::vector<iRelayServer> out;
    // Asks for 20 and gets the two that are known. The call does not go out for more as long as it
    // has some, which the empty fetch list confirms.
    ASSERT_TRUE(manager.GetRelayServer(out, {}, 20));
    EXPECT_EQ(out.size(), 2u);
    EXPECT_TRUE(bridge.fetches().empty());
    // The same relays arrive again and are matched to the known ones, so the earlier measurement
    // is still there.
    good(4);
    EXPECT_EQ(manager.RelayCount(), 2u);
    EXPECT_EQ(manager.Snapshot(kSameAreaSameOperator).front().detect_times(), 1);
}

// An answer the service gave replaces the relays even when it holds none that can be used.
TEST(RelayFetchReceiver, AReadableAnswerWithoutRelaysRemovesTheKnownOnes) {
    const std::string relays =
        answer({item("udp:10.0.0.5:9000", "10.0.0.5:5001", "north", "DIANXIN"),
                item("udp:10.0.0.7:9000", "10.0.0.7:5001", "north", "BGP")});
    // Two ways to have no usable relay: an empty list, and one item without a prefix. The parser
    // returns -1 for the second, just as it does for text that is not JSON, yet here the known
    // relays go and there they stay. The return value alone therefore cannot tell the receiver
    // whether the service answered.
    for (const std::string& empty :
         {answer({}), answer({item("10.0.0.5:9000", "10.0.0.5:5001", "north", "DIANXIN")})}) {
        FakeRelayBridge bridge;
        bridge.area = "north";
        RelayManager manager(&bridge);
        GetRelayServerCallBack receiver(manager);
        const auto fetch = [&](const std::string& text, unsigned id) {
            receiver.OnGetValueResponse("MediaTraverser", text.c_str(),
                                        static_cast<int>(text.size()), 0, nullptr, id, nullptr);
            receiver.OnGetValueResponse("MediaTraverser", nullptr, 0, 1, nullptr, id, nullptr);
        };
        fetch(relays, 1);
        ASSERT_EQ(manager.RelayCount(), 2u);
        fetch(empty, 2);
        EXPECT_EQ(manager.RelayCount(), 0u) << empty;
        // Each of the two known relays gets its own report when it goes.
        EXPECT_EQ(bridge.reports_starting("[rm] not exist in current vyn del the relay "), 2u)
            << empty;
        EXPECT_TRUE(manager.fetch_ended().wait(0));
    }
}

TEST(RelayFetchReceiver, OverlappingFetchesEachHandOverWhatTheyBrought) {
    FakeRelayBridge bridge;
    bridge.area = "north";
    RelayManager manager(&bridge);
    GetRelayServerCallBack receiver(manager);
    const std::string text = answer({item("udp:10.0.0.5:9000", "10.0.0.5:5001", "north", "DIANXIN")});
    // Value and end are separate helpers, so that the calls of two fetches can be interleaved.
    const auto value = [&](unsigned fetch) {
        receiver.OnGetValueResponse("MediaTraverser", text.c_str(), static_cast<int>(text.size()),
                                    0, nullptr, fetch, nullptr);
    };
    const auto end = [&](unsigned fetch) {
        receiver.OnGetValueResponse("MediaTraverser", nullptr, 0, 1, nullptr, fetch, nullptr);
    };
    value(1);
    value(2);
    // Hands over what fetch 1 brought and leaves the values of fetch 2 in place.
    end(1);
    EXPECT_EQ(manager.RelayCount(), 1u);
    // With one collection shared by both fetches, the first end would have emptied it, and this
    // one would hand over nothing and remove the relay.
    end(2);
    EXPECT_EQ(manager.RelayCount(), 1u) << "the second fetch brought the relay too";
    EXPECT_EQ(bridge.reports_starting("[rm] not exist"), 0u);
}

}  // namespace
}  // namespace VYNFramework
