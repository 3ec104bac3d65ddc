// The relay detector stepped without its thread, on a fake probe: the upload record in the
// host-cache file, the band of a report, failed relays, switching measuring off.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "FakeRelayBridge.h"
#include "services/DetectRelayServerThread.h"
#include "services/RelayTiming.h"

namespace VYNFramework {
namespace {

using lumavo::bandwidth::ProbeParams;
using lumavo::bandwidth::ProbeReport;
using lumavo::bandwidth::ProbeReportFn;

// Starts tests on demand; answers each at once (before the start returns) with `answer` when set.
class FakeProbe : public RelayProbe {
public:
    struct Started {
        ProbeParams params;
        ProbeReportFn report;
        int id;
    };
    // While true, the report runs inside DoIPerfUDPOperate, so one call on the detector covers a
    // whole test. Set it to false to hold a test open and deliver its report by hand through
    // started.
    bool answer_at_once = true;
    ProbeReport answer;
    int refusals = 0;  // the next starts refused

    int InitIPerf(int, int, const std::string&, int, const LogConf&) override { return 0; }
    int DoIPerfUDPOperate(const ProbeParams& params, ProbeReportFn report, int* id) override {
        // The report callback below runs with this lock held, and the lock is recursive so that
        // the callback may call the probe again on the same thread.
        std::lock_guard<std::recursive_mutex> guard(lock);
        // A refused start sets no id and leaves no entry in started, so the size of started counts
        // accepted tests alone.
        if (refusals > 0) {
            --refusals;
            return -1;
        }
        *id = next_id++;
        started.push_back({params, report, *id});
        if (answer_at_once) {
            // A copy takes the id, so the prepared answer stays the same for the next test.
            ProbeReport r = answer;
            r.test_id = *id;
            report(r);
        }
        return 0;
    }
    int DoStopIPerfOperate(int id) override {
        std::lock_guard<std::recursive_mutex> guard(lock);
        stopped.push_back(id);
        return 0;
    }
    int StopIPerfService() override { return 0; }

    std::recursive_mutex lock;
    std::vector<Started> started;
    std::vector<int> stopped;
    int next_id = 100;
};

// The default rate stands for a band of 800: 102400 / 1024 = 100, times 8. Delay and jitter are
// both above zero because a report without either gives no band.
ProbeReport good_report(const char* rate = "102400 Bytes/sec", double delay = 12, double jitter = 2) {
    ProbeReport r;
    r.total = 200;
    r.lost = 2;
    r.loss_rate = 1;
    r.delay = delay;
    r.jitter = jitter;
    r.rate_text = rate;
    r.bytes_text = "99000 Bytes";
    r.interval_end = 20;
    r.total_length = 99000;
    return r;
}

// Puts a real manager and a real detector between a fake bridge and a fake probe. The detector
// runs in stepping mode, so nothing happens until a test calls it. Members are built in the order
// they are declared, which the manager needs for the bridge and the detector for the manager and
// the probe.
class RelayDetector : public ::testing::Test {
protected:
    void SetUp() override {
        // Shortens the relay code's second to 10 ms for the whole process; TearDown restores 1000.
        set_relay_second_ms(10);
        const char* base = std::getenv("LUMAVO_TEST_TMP");
        folder = std::filesystem::path(base ? base : std::filesystem::temp_directory_path().c_str()) /
                 ("relay_detector_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        detector.set_host_cache_path((folder / "HOSTCACHE").string());
        DetectSettings s;
        s.local_user = "1001";
        s.buff_len = 500;
        s.band_width = 2;
        s.time_len = 1;
        s.display_interval = 1;
        s.detect_interval = 10;
        s.detect_continue = true;
        detector.Initialise(s, LogConf{});
        detector.set_stepping(true);
        probe.answer = good_report();
    }
    void TearDown() override {
        detector.set_stepping(false);
        set_relay_second_ms(1000);
        std::filesystem::remove_all(folder);
    }
    // SetRelayServerLists replaces what the manager knows and drops relays that are not in the new
    // lists. The known relays are therefore copied in first, and the new one is added behind them.
    void add_relay(const char* ip, RelayKind kind = kSameAreaSameOperator) {
        RelayLists fetched;
        for (int k = 0; k < kRelayKindCount; ++k)
            for (const auto& known : manager.Snapshot(static_cast<RelayKind>(k)))
                fetched[k].push_back(std::make_unique<RelayServer>(known));
        fetched[kind].push_back(std::make_unique<RelayServer>(ip, "north", kIspOther, 5001, 9000));
        manager.SetRelayServerLists(fetched);
    }
    std::string host_cache() const {
        std::ifstream in(folder / "HOSTCACHE", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // memcpy reads the four bytes in the machine's own byte order and works at any offset.
    static int32_t field(const std::string& bytes, int offset) {
        int32_t v;
        std::memcpy(&v, bytes.data() + offset, 4);
        return v;
    }
    // With the current time and an interval of 3 days the record is not due, so a test that calls
    // this first gets 640 and 900 from the file and no upload test among the started ones.
    void write_fresh_record() {
        UpLoadBandRecord r;
        r.m_nLastDetectTime = static_cast<int32_t>(std::time(nullptr));
        r.m_nInterval = 3;
        r.m_nCurrentBand = 640;
        r.m_nMaxUpLoadBand = 900;
        r.m_nDetectCount = 1;
        ASSERT_TRUE(UpLoadBandFile::Write(detector.host_cache_path(), r));
    }

    std::filesystem::path folder;
    FakeRelayBridge bridge;
    RelayManager manager{&bridge};
    FakeProbe probe;
    DetectRelayServerThread detector{manager, &probe};
};

TEST_F(RelayDetector, AMissingRecordIsMeasuredAndWrittenAs360Bytes) {
    add_relay("10.0.0.5");
    detector.UploadCheck();
    ASSERT_EQ(probe.started.size(), 1u);
    // The upload test asks for 800, not for the band_width of 2 in the settings, which is the rate
    // of the ordinary relay tests.
    EXPECT_EQ(probe.started[0].params.kbit, 800);
    EXPECT_EQ(probe.started[0].params.server_ip, "10.0.0.5");
    EXPECT_EQ(manager.GetCurrentUpLoadBand(), 800) << "102400 Bytes/sec";
    const std::string bytes = host_cache();
    ASSERT_EQ(bytes.size(), 360u);
    // The record sits behind 340 bytes that are zero here because no file existed before.
    EXPECT_EQ(bytes.substr(0, 340), std::string(340, '\0'));
    EXPECT_NEAR(field(bytes, 340), std::time(nullptr), 5);
    EXPECT_EQ(field(bytes, 344), 0) << "interval as read";
    EXPECT_EQ(field(bytes, 348), 800);
    EXPECT_EQ(field(bytes, 352), 800);
    EXPECT_EQ(field(bytes, 356), 0);
    UpLoadBandRecord again;
    EXPECT_TRUE(detector.ReadUpLoadBand(&again)) << "fresh now";
    // The file holds 0 for the interval and the count, as checked above, yet reading gives 1 for
    // both: zeros are replaced on reading and not in the file.
    EXPECT_EQ(again.m_nInterval, 1);
    EXPECT_EQ(again.m_nDetectCount, 1);
    detector.UploadCheck();
    EXPECT_EQ(probe.started.size(), 1u) << "a fresh record measures nothing";
}

TEST_F(RelayDetector, FreshnessCountsDaysIn64Bits) {
    const int64_t now = 4102444800;  // past 2038
    // True means that a new measurement is due. The limit itself is not yet due: after exactly 3
    // days the answer is false, and one second later it is true.
    EXPECT_FALSE(detector.CheckUpLoadBand(now - 2 * 86400, 3, now));
    EXPECT_FALSE(detector.CheckUpLoadBand(now - 3 * 86400, 3, now));
    EXPECT_TRUE(detector.CheckUpLoadBand(now - 3 * 86400 - 1, 3, now));
    // 30000 * 86400 is 2592000000, above the 32-bit limit of 2147483647. Wrapped, it would be
    // negative and the one-day-old record would look due.
    EXPECT_FALSE(detector.CheckUpLoadBand(now - 86400, 30000, now)) << "30000 days do not wrap";
}

TEST_F(RelayDetector, RecordCommandsReplaceOneFieldAndReportAWriteFailure) {
    // No file exists yet, so the command creates one with the interval set and the other fields
    // zero.
    EXPECT_EQ(detector.SetUpLoadBandInterval(7), 0);
    std::string bytes = host_cache();
    ASSERT_EQ(bytes.size(), 360u);
    EXPECT_EQ(field(bytes, 344), 7);
    // The OR of the four fields is zero only when each of them is zero.
    EXPECT_EQ(field(bytes, 340) | field(bytes, 348) | field(bytes, 352) | field(bytes, 356), 0);
    EXPECT_EQ(detector.SetUpLoadBandDetectCount(3), 0);
    bytes = host_cache();
    // The second command reads the record back before it writes, so the interval from the first
    // one survives.
    EXPECT_EQ(field(bytes, 344), 7);
    EXPECT_EQ(field(bytes, 356), 3);
    // The parent folder does not exist, so the file cannot be written and the command returns 1.
    detector.set_host_cache_path((folder / "missing" / "HOSTCACHE").string());
    EXPECT_EQ(detector.SetUpLoadBandInterval(7), 1);
}

TEST_F(RelayDetector, TheBandComesFromTheRateTextOnlyWithDelayAndJitter) {
    struct Case {
        const char* rate;
        double delay, jitter;
        int band;
    } cases[] = {
        {"102400 Bytes/sec", 12, 2, 800}, {"51200 Bytes/sec", 12, 2, 400},
        {"12345", 12, 2, 0},              {"102400 Bytes/sec", 0, 2, 0},
        {"102400 Bytes/sec", 12, 0, 0},   {"1500 Bytes/sec", 12, 2, 8},
    };
    // Each case gets its own manager because the stored band only grows: the 800 of the first case
    // would hide the 400 of the second. The last case shows the rounding: 1500 / 1024 is cut to 1
    // before the multiplication by 8, which gives 8 and not 11. A rate text without its unit gives
    // 0.
    for (const auto& c : cases) {
        FakeRelayBridge own_bridge;
        RelayManager own(&own_bridge);
        FakeProbe own_probe;
        own_probe.answer = good_report(c.rate, c.delay, c.jitter);
        DetectRelayServerThread own_detector(own, &own_probe);
        own_detector.set_stepping(true);
        RelayLists fetched;
        fetched[kSameAreaSameOperator].push_back(
            std::make_unique<RelayServer>("10.0.0.5", "north", kIspOther, 5001, 9000));
        own.SetRelayServerLists(fetched);
        DetectSettings s;
        s.time_len = 1;
        s.detect_continue = true;
        own_detector.Initialise(s, LogConf{});
        // Success needs a band of at least 1.
        EXPECT_EQ(own_detector.DetectUpLoadBand(1), c.band >= 1) << c.rate;
        // A report that yields no band still stores 0, which differs from the -1 of a manager that
        // has had no report.
        EXPECT_EQ(own.GetCurrentUpLoadBand(), c.band) << c.rate << " " << c.delay << " " << c.jitter;
        own_detector.set_stepping(false);
    }
}

TEST_F(RelayDetector, ATestWithoutDataRemovesTheRelayAtTheNextStep) {
    write_fresh_record();
    add_relay("10.0.0.5");
    add_relay("10.0.0.6", kDiffAreaBGP);
    // A report whose total length is 0 counts as a failure of the relay, whatever its other values
    // say.
    probe.answer.total_length = 0;
    std::vector<std::string> lines;
    detector.set_result_receiver([&](const std::string& line) { lines.push_back(line); });
    detector.BeginLoop();
    detector.Step();
    // One step starts one test, and the same-area relay comes before the one in kDiffAreaBGP.
    ASSERT_EQ(probe.started.size(), 1u);
    EXPECT_EQ(probe.started[0].params.kbit, 2);
    EXPECT_EQ(manager.GetCurrentUpLoadBand(), 640) << "from the fresh record";
    EXPECT_EQ(manager.GetMaxUpLoadBand(), 900);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("[100] up BEIJING DIANXIN 10.0.0.5 2K 500byte 10s 1s 2/200  1.00  2.00 12.00  0.00 ", 0), 0u)
        << lines[0];
    // The failure was counted during the first step; the relay is taken out at this one, which
    // leaves 10.0.0.6.
    detector.Step();
    EXPECT_EQ(bridge.reports(), std::vector<std::string>{"[rm] detect error del relay 10.0.0.5:5001"});
    EXPECT_EQ(manager.RelayCount(), 1u);
    EXPECT_EQ(probe.started.size(), 1u) << "the next test waits for the interval";
}

TEST_F(RelayDetector, SwitchingOffStopsTheTestAndLaterResultsChangeNothing) {
    write_fresh_record();
    add_relay("10.0.0.5");
    // Keeps the test open, so that switching off finds one still running.
    probe.answer_at_once = false;
    detector.BeginLoop();
    detector.Step();
    ASSERT_EQ(probe.started.size(), 1u);
    detector.SetDetectContinue(false);
    EXPECT_EQ(probe.stopped, std::vector<int>{probe.started[0].id});
    ProbeReport late = good_report();
    late.test_id = probe.started[0].id;
    // Without the cancel this empty report would count as a failure, and the step below would
    // remove the relay.
    late.total_length = 0;
    probe.started[0].report(late);
    detector.Step();
    ASSERT_EQ(manager.RelayCount(), 1u) << "a cancelled relay's failure is not counted";
    const RelayServer relay = manager.Snapshot(kSameAreaSameOperator).front();
    // Both counters stay at 0: the late report is neither a measurement nor a failure.
    EXPECT_EQ(relay.detect_times(), 0);
    EXPECT_EQ(relay.fail_times(), 0);
    EXPECT_TRUE(relay.cancel_detect());
}

TEST_F(RelayDetector, AnUnansweredUploadTestEndsAsTheRelaysFailureAndARefusalWaitsAStep) {
    add_relay("10.0.0.5");
    probe.answer_at_once = false;
    // The first start is refused and tried again within the same call, so started holds just the
    // second one.
    probe.refusals = 1;
    // No report comes, so the call gives up after its time limit, stops the test itself and books
    // the failure on the relay.
    EXPECT_FALSE(detector.DetectUpLoadBand(1));
    ASSERT_EQ(probe.started.size(), 1u);
    EXPECT_EQ(probe.stopped, std::vector<int>{probe.started[0].id});
    EXPECT_EQ(manager.Snapshot(kSameAreaSameOperator).front().fail_times(), 1);
    ProbeReport late = good_report();
    late.test_id = probe.started[0].id;
    probe.started[0].report(late);
    // The report holds a usable rate, but its test has ended, so the band keeps its initial -1.
    EXPECT_EQ(manager.GetCurrentUpLoadBand(), -1) << "a late report is only logged";
}

}  // namespace
}  // namespace VYNFramework
