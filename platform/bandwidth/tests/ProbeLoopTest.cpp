// The probe's client tests against shaped relay doubles on loopback addresses.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/bandwidth/ProbeService.h"
#include "testing/relay/RelayDouble.h"

namespace lumavo::bandwidth {
namespace {

using lumavo::doubles::RelayDouble;
using lumavo::doubles::RelayShape;

// Collects the reports of a service's tests.
class Reports {
public:
    // The function runs on the tests' own threads, hence the lock. It captures `this`, so the
    // collector must stay alive until the last report is in.
    ProbeReportFn fn() {
        return [this](const ProbeReport& report) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_reports.push_back(report);
            m_changed.notify_all();
        };
    }
    // Counts all reports since the collector was made, so a second test in the same collector
    // waits for 2. Returns false when the limit passes first.
    bool wait(size_t count, std::chrono::seconds limit = std::chrono::seconds(20)) {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, limit, [&] { return m_reports.size() >= count; });
    }
    // Returns a copy made under the lock, which stays valid while further reports arrive.
    std::vector<ProbeReport> all() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_reports;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<ProbeReport> m_reports;
};

ProbeParams params_for(const RelayDouble& relay, int kbit, int seconds = 5) {
    ProbeParams p;
    p.client_name = "1001";
    p.server_ip = relay.Ip();
    p.server_port = relay.ProbePort();
    p.report_interval = 1;
    p.seconds = seconds;
    p.kbit = kbit;
    p.length = 500;
    return p;
}

// atol stops at the first character that is no digit, so "102400 Bytes/sec" gives 102400.
long rate_of(const ProbeReport& r) { return std::atol(r.rate_text.c_str()); }

TEST(ProbeAgainstRelay, EachShapingShowsInItsFigures) {
    // The bounds are wide because the tests run in real time. 800 kbit is 102400 bytes per second,
    // which lies within 70000 to 140000; a cap at half of that should lose about half the data,
    // hence a loss of 30 to 70 % and a rate of 35000 to 70000.
    struct Case {
        const char* what;
        RelayShape shape;
        int kbit;
        double loss_min, loss_max, delay_min, delay_max, jitter_min;
        long rate_min, rate_max;
    } cases[] = {
        {"none", {}, 800, 0, 1, 0, 20, 0, 70000, 140000},
        {"delay 40 ms", {40, 0, 0, 0, false}, 800, 0, 1, 39, 80, 0, 70000, 140000},
        {"loss 20 %", {0, 0, 20, 0, false}, 800, 8, 35, 0, 20, 0, 50000, 120000},
        {"jitter", {5, 20, 0, 0, false}, 800, 0, 1, 5, 60, 1, 70000, 140000},
        {"cap 400 K", {0, 0, 0, 400, false}, 800, 30, 70, 0, 20, 0, 35000, 70000},
    };
    ProbeService service;
    service.set_second_ms(200);  // 5 test seconds = 1 s
    int address = 2;
    for (const auto& c : cases) {
        RelayDouble relay("127.0.0." + std::to_string(address++), c.shape);
        ASSERT_TRUE(relay.Ready()) << c.what;
        Reports reports;
        int id = -1;
        ASSERT_EQ(service.StartUdp(params_for(relay, c.kbit), reports.fn(), &id), 0) << c.what;
        EXPECT_GE(id, 1);
        // Fatal on a timeout, because front() on an empty list would be undefined.
        ASSERT_TRUE(reports.wait(1)) << c.what;
        const ProbeReport r = reports.all().front();
        EXPECT_TRUE(r.error.empty()) << c.what << ": " << r.error;
        EXPECT_EQ(r.test_id, id);
        EXPECT_GT(r.total, 0);
        EXPECT_GE(r.loss_rate, c.loss_min) << c.what;
        EXPECT_LE(r.loss_rate, c.loss_max) << c.what;
        EXPECT_GE(r.delay, c.delay_min) << c.what;
        EXPECT_LE(r.delay, c.delay_max) << c.what;
        EXPECT_GE(r.jitter, c.jitter_min) << c.what;
        EXPECT_GE(rate_of(r), c.rate_min) << c.what << " " << r.rate_text;
        EXPECT_LE(rate_of(r), c.rate_max) << c.what << " " << r.rate_text;
        // Each datagram is 500 bytes, so the bytes that arrived can't exceed the number sent times
        // 500.
        EXPECT_LE(r.total_length, r.total * 500);
        EXPECT_EQ(r.interval_end, 5);
        ASSERT_EQ(relay.Served().size(), 1u);
        // The report must agree with what the relay itself counted, not just fall within the
        // bounds.
        EXPECT_EQ(static_cast<int>(relay.Served()[0].bytes), r.total_length) << c.what;
    }
}

TEST(ProbeAgainstRelay, ASilentRelayGivesOneReportWithAnErrorAndZeroCounts) {
    RelayShape silent;
    silent.silent = true;
    RelayDouble relay("127.0.0.8", silent);
    ProbeService service;
    // Five test seconds shrink to 200 ms of sending; the wait for the summary still takes its
    // minimum of 500 ms before the test gives up.
    service.set_second_ms(40);
    Reports reports;
    int id = -1;
    ASSERT_EQ(service.StartUdp(params_for(relay, 64), reports.fn(), &id), 0);
    ASSERT_TRUE(reports.wait(1));
    const ProbeReport r = reports.all().front();
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(r.test_id, id);
    EXPECT_EQ(r.total, 0);
    EXPECT_EQ(r.lost, 0);
    EXPECT_EQ(r.total_length, 0);
    // Stopping a test that has already reported must not bring out a second report.
    service.StopAll();
    EXPECT_EQ(reports.all().size(), 1u);
}

TEST(ProbeAgainstRelay, StopFromAnotherThreadEndsTheTestWithOneErrorReport) {
    RelayDouble relay("127.0.0.9");
    ProbeService service;  // 1000 ms seconds: a 20 s test
    Reports reports;
    int id = -1;
    ASSERT_EQ(service.StartUdp(params_for(relay, 64, 20), reports.fn(), &id), 0);
    // Depending on timing, the stop may reach the test before its first datagram or in the middle
    // of sending; the flag is checked in both cases, so the result is the same.
    std::thread stopper([&] { EXPECT_EQ(service.Stop(id), 0); });
    stopper.join();
    // Five seconds is far below the test's own 20, so a report within this limit shows that the
    // stop cut it short.
    ASSERT_TRUE(reports.wait(1, std::chrono::seconds(5)));
    EXPECT_EQ(reports.all().front().error, "test stopped");
    EXPECT_EQ(reports.all().front().total_length, 0);
    // An id that belongs to no test is refused.
    EXPECT_EQ(service.Stop(12345), -1);
}

TEST(ProbeAgainstRelay, ConcurrentTestsAreCountedApartAndStopAllJoinsThem) {
    RelayDouble relay("127.0.0.10");
    ProbeService service;
    service.set_second_ms(100);
    Reports reports;
    std::vector<int> ids(4, -1);
    // The four tests run at the same time against one relay and share one collector, so their
    // reports may arrive in any order.
    for (int& id : ids) ASSERT_EQ(service.StartUdp(params_for(relay, 200, 3), reports.fn(), &id), 0);
    ASSERT_TRUE(reports.wait(4));
    std::set<int> seen;
    for (const auto& r : reports.all()) {
        EXPECT_TRUE(r.error.empty()) << r.error;
        EXPECT_EQ(r.lost, 0);
        seen.insert(r.test_id);
    }
    // Compared as sets because of that order: every id handed out must have come back in a report.
    EXPECT_EQ(seen, std::set<int>(ids.begin(), ids.end()));
    // Four separate entries at the relay show that it did not merge the tests' counts.
    EXPECT_EQ(relay.Served().size(), 4u);
    service.StopAll();
}

TEST(ProbeAgainstRelay, ATestRightAfterOneOverTheCapMeetsTheCapAfresh) {
    // The detector measures a relay at once after the upload test that saturated it.
    RelayDouble relay("127.0.0.11", {0, 0, 0, 400, false});
    ProbeService service;
    service.set_second_ms(50);
    Reports reports;
    int id = -1;
    // 800 kbit against a cap of 400, so this test leaves the relay saturated when it ends.
    ASSERT_EQ(service.StartUdp(params_for(relay, 800, 4), reports.fn(), &id), 0);
    ASSERT_TRUE(reports.wait(1));
    EXPECT_GT(reports.all().front().lost, 0) << "the first test is over the cap";
    // 200 kbit is 25600 bytes per second, so 1000-byte datagrams go out every 39062 us, about six
    // in the 200 ms that the test lasts. Losing even one would show that the first test's load
    // still counted against this one.
    ProbeParams half = params_for(relay, 200, 4);
    half.length = 1000;  // more than the cap leaves at the end of a saturating test
    ASSERT_EQ(service.StartUdp(half, reports.fn(), &id), 0);
    ASSERT_TRUE(reports.wait(2));
    // The collector still holds the first report, so the second test's is the last.
    const ProbeReport r = reports.all().back();
    EXPECT_TRUE(r.error.empty()) << r.error;
    EXPECT_GT(r.total, 0);
    EXPECT_EQ(r.lost, 0) << "half the cap passes whole";
}

TEST(ProbeAgainstRelay, BadValuesStartNothing) {
    ProbeService service;
    ProbeParams p;
    // A host name instead of a numeric address, with the other values usable, so the refusal is
    // due to the address.
    p.server_ip = "relay.example";
    p.server_port = 5001;
    p.seconds = 1;
    p.kbit = 8;
    p.length = 100;
    int id = -1;
    EXPECT_EQ(service.StartUdp(p, {}, &id), -1);
    p.server_ip = "127.0.0.1";
    // Now the address is valid and the rate is zero, which would leave no finite spacing between
    // datagrams.
    p.kbit = 0;
    EXPECT_EQ(service.StartUdp(p, {}, &id), -1);
    // Neither refusal may write an id.
    EXPECT_EQ(id, -1);
}

TEST(ProbeServerLoop, TheServerAnswersUdpAndTcpTests) {
    ProbeService service;
    service.set_second_ms(50);
    uint16_t port = 0;
    // Port 0 lets the system choose, and the port actually bound comes back for the clients to
    // use.
    const int server = service.StartServer("127.0.0.1", 0, &port);
    ASSERT_GE(server, 1);
    ProbeParams p;
    p.server_ip = "127.0.0.1";
    p.server_port = port;
    p.seconds = 4;
    p.kbit = 100;
    p.length = 200;
    Reports reports;
    int id = -1;
    ASSERT_EQ(service.StartUdp(p, reports.fn(), &id), 0);
    ASSERT_TRUE(reports.wait(1));
    EXPECT_TRUE(reports.all().front().error.empty());
    EXPECT_GT(reports.all().front().total_length, 0);
    int tcp_id = -1;
    // 400 kbit is 51200 bytes per second, which the rate bounds of 30000 and 80000 below enclose.
    // A 200-byte chunk is due every 3906 us, about 52 in the 200 ms of the test.
    p.kbit = 400;
    ASSERT_EQ(service.StartTcp(p, reports.fn(), &tcp_id), 0);
    ASSERT_TRUE(reports.wait(2));
    const ProbeReport tcp = reports.all().back();
    EXPECT_TRUE(tcp.error.empty()) << tcp.error;
    EXPECT_EQ(tcp.test_id, tcp_id);
    // Holds when the server counted every byte and sending stopped on a chunk boundary.
    EXPECT_EQ(tcp.total_length, tcp.total * 200) << "every paced chunk arrived";
    EXPECT_GT(std::atol(tcp.rate_text.c_str()), 30000) << tcp.rate_text;
    EXPECT_LT(std::atol(tcp.rate_text.c_str()), 80000) << tcp.rate_text;
    EXPECT_EQ(service.StopServer(server), 0);
    // The first stop used up the id, so a second one finds no server.
    EXPECT_EQ(service.StopServer(server), -1);
}

}  // namespace
}  // namespace lumavo::bandwidth
