// Framework start and stop, the time-out settings, the socket callbacks and the simulator
// controls, through the exported functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Globals.h"
#include "LogTestSupport.h"
#include "NetTestSupport.h"
#include "ProcessCounts.h"
#include "api/VYNClient.h"
#include "log/Logger.h"
#include "node/Client.h"
#include "protocol/StatusMgr.h"
#include "src/worker/VYNDispatcher.h"
#include "transport/Transport.h"
#include "transport/VYNSimulator.h"

using namespace VYNFramework;
using nettest::RawUdp;

namespace {

using proctest::descriptor_count;
using proctest::settled_thread_count;
using proctest::thread_count;

// The lines of the framework's logger, collected through the line callback.
std::mutex g_lines_mutex;
// Read and written only under g_lines_mutex, since log lines may come from the framework's own
// threads while a test reads.
std::vector<std::string> g_lines;

// Lines without the tag are dropped, and of the others only the part behind the tag is kept:
// "...[VYNFramework]Starting Transport" is stored as "Starting Transport". in_order relies on
// this, because it compares from the start of a line.
void collect(uintptr_t, int32_t, const char* line) {
    const std::string text(line);
    const std::string tag = "[VYNFramework]";
    const size_t at = text.find(tag);
    if (at == std::string::npos) return;
    std::lock_guard<std::mutex> lock(g_lines_mutex);
    g_lines.push_back(text.substr(at + tag.size()));
}

LogConf callback_conf() {
    LogConf conf;
    conf.flags = LOG_TO_CALLBACK;
    conf.level = 9;
    conf.callback = collect;
    return conf;
}

// Takes the lines out as well as returning them, so the next call sees only what was logged since.
// The test of the start and stop order needs this to check the two apart.
std::vector<std::string> framework_lines() {
    std::lock_guard<std::mutex> lock(g_lines_mutex);
    std::vector<std::string> lines = g_lines;
    g_lines.clear();
    return lines;
}

// True when `expected` occur in this order among `lines` (each as a prefix of a line).
bool in_order(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
    // `next` counts the expectations met so far, and one line meets at most one of them. Lines A,
    // X, B against A, B give 1, 1, 2 and so true; lines B, A end at 1 and give false. Other lines
    // in between do no harm.
    size_t next = 0;
    for (const std::string& line : lines) {
        if (next < expected.size() && line.rfind(expected[next], 0) == 0) ++next;
    }
    return next == expected.size();
}

// A free port: held by a raw socket, so the framework falls back to a system port; the test
// only needs some port.
class Framework : public ::testing::Test {
protected:
    // Matters when a failed assertion leaves a test early with the framework running. After a test
    // that stopped it already, this call only answers INVALID_STATE, which is ignored.
    void TearDown() override { destroyVYNFramework(); }

    int start(const LogConf& conf) {
        return initVYNFramework("127.0.0.1", holder.port(), nullptr, 0, &conf);
    }

    // As a fixture member it keeps the port taken through every start of a test and through
    // TearDown.
    RawUdp holder;
};

TEST_F(Framework, StartsAndStopsEveryPartInOrder) {
    const LogConf conf = callback_conf();
    // Throws away what earlier tests logged, so that the order is checked on this start alone.
    framework_lines();
    ASSERT_EQ(start(conf), SUCCESS);
    EXPECT_EQ(g_client.get_init_state(), IS_INITIALIZED);
    const int processors = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    // With 4 processors 2 * 4 + 2 = 10 workers are asked for; the dispatcher's own trim then
    // decides how many really run.
    const int workers = VYNDispatcher::trim_worker_count(2 * processors + 2);
    EXPECT_EQ(VYNDispatcher::instance()->get_worker_count(), workers);
    EXPECT_TRUE(
        in_order(framework_lines(),
                 {"Starting TimerManager", "TimerManager started",
                  "Processor count " + std::to_string(processors),
                  "Set max worker count to " + std::to_string(2 * processors + 2),
                  "Actual worker count trim to " + std::to_string(workers),
                  "Starting worker threads", "All worker threads started", "Starting ResourceMgr",
                  "ResourceMgr started", "Starting Transport", "Transport started",
                  "Starting transport simulator", "Transport simulator started"}));
    // Defaults in seconds. The keep-alive base outlives the framework, so a test that changes it
    // and does not give it back would break the 30 expected here.
    int timeout = 0, base = 0, keepalive = 0;
    EXPECT_EQ(getTimeout(&timeout, &base, &keepalive), SUCCESS);
    EXPECT_EQ(timeout, 11);
    EXPECT_EQ(base, 25);
    EXPECT_EQ(keepalive, 30);
    EXPECT_EQ(g_client.get_transaction_timer_mode(), STEP);
    EXPECT_EQ(g_client.get_transaction_retransmit_mode(), FLOOD);

    EXPECT_EQ(destroyVYNFramework(), SUCCESS);
    EXPECT_EQ(g_client.get_init_state(), IS_NOTINITIALIZED);
    // The stop is not the start reversed: the resource manager and the transport end first, then
    // the workers, then the timers, and the simulator last.
    EXPECT_TRUE(in_order(
        framework_lines(),
        {"Stopping ResourceMgr", "ResourceMgr Stopped", "Stopping Transport", "Transport Stopped",
         "Stopping worker threads", "All worker threads stopped", "Stopping timer threads",
         "Timer threads stopped", "Stopping transport simulator", "Transport simulator stopped"}));
    EXPECT_FALSE(VYNSimulator::exists());
    EXPECT_EQ(g_transport.get_socket(UDP), nullptr);
    EXPECT_EQ(destroyVYNFramework(), INVALID_STATE);
}

TEST_F(Framework, StartStopStartLeavesNothingBehind) {
    const LogConf conf = callback_conf();
    // A first cycle, so that threads a sanitizer starts on demand are in the baseline.
    ASSERT_EQ(start(conf), SUCCESS);
    ASSERT_EQ(destroyVYNFramework(), SUCCESS);
    const int threads = thread_count();
    const int descriptors = descriptor_count();
    ASSERT_EQ(start(conf), SUCCESS);
    // The thread count of one running framework, against which the replacing start is measured: if
    // the first one's threads stayed, the count would settle above it.
    const int running = thread_count();
    EXPECT_GT(running, threads);
    ASSERT_EQ(start(conf), SUCCESS) << "a second start replaces the first";
    EXPECT_EQ(settled_thread_count(running), running);
    // A running framework holds exactly one descriptor more than a stopped one, so a socket left
    // over from the replaced start would make it two.
    EXPECT_EQ(descriptor_count(), descriptors + 1);
    ASSERT_EQ(destroyVYNFramework(), SUCCESS);
    EXPECT_EQ(settled_thread_count(threads), threads);
    EXPECT_EQ(descriptor_count(), descriptors);
}

TEST_F(Framework, FailedStartsKeepNothingRunning) {
    const LogConf conf = callback_conf();
    struct Case {
        const char* ip;
        bool zero_port;
        int result;
    };
    // The incomplete address and the zero port are refused as parameters, while "localhost" gives
    // a socket error. The cleanup is thus checked for both kinds of failure.
    const Case cases[] = {{"0.0.0.", false, INVALID_PARAM},
                          {"127.0.0.1", true, INVALID_PARAM},
                          {"localhost", false, SOCKET_ERROR}};
    const int threads = thread_count();
    const int descriptors = descriptor_count();
    for (const Case& c : cases) {
        EXPECT_EQ(initVYNFramework(c.ip, c.zero_port ? 0 : holder.port(), nullptr, 0, &conf),
                  c.result)
            << c.ip;
        EXPECT_EQ(g_client.get_init_state(), IS_NOTINITIALIZED);
        EXPECT_EQ(settled_thread_count(threads), threads);
        EXPECT_EQ(descriptor_count(), descriptors);
        // A failed start has already cleaned up after itself, so there is nothing left to stop.
        EXPECT_EQ(destroyVYNFramework(), INVALID_STATE);
    }
}

TEST_F(Framework, FailedStartShutsTheLogFilesDown) {
    logtest::TempDir dir;
    LogConf conf;
    conf.flags = LOG_TO_FILES;
    conf.level = 9;
    std::snprintf(conf.dir, sizeof conf.dir, "%s", dir.path().c_str());
    std::snprintf(conf.name, sizeof conf.name, "overlay");
    EXPECT_EQ(initVYNFramework("0.0.0.", 4000, nullptr, 0, &conf), INVALID_PARAM);
    Logger("probe").error("written after the failed start");
    std::string all;
    // Reads every file in the directory, so the check does not depend on how the logger names or
    // splits its files.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        all += text.str();
    }
    // Without this the next check would prove little: an empty directory does not contain the late
    // line either.
    EXPECT_NE(all.find("VYNClient starting"), std::string::npos) << "the start logged to a file";
    EXPECT_EQ(all.find("written after the failed start"), std::string::npos);
}

TEST_F(Framework, ReceivedDatagramsReachTheRouter) {
    const LogConf conf = callback_conf();
    int socket = -7;
    EXPECT_EQ(setVYNSocketCallback(UDP, nullptr, nullptr, &socket), SOCKET_ERROR);
    EXPECT_EQ(socket, -7) << "untouched without a socket";
    ASSERT_EQ(start(conf), SUCCESS);
    // TCP is refused even while the framework runs; the value stays out of `socket` until the UDP
    // call below fills it.
    EXPECT_EQ(setVYNSocketCallback(TCP, nullptr, nullptr, &socket), SOCKET_ERROR);
    ASSERT_EQ(setVYNSocketCallback(UDP, nullptr, nullptr, &socket), SUCCESS);
    EXPECT_EQ(socket, g_transport.get_socket(UDP)->get_socket());

    const uint16_t port = g_transport.get_socket(UDP)->get_local_port();
    RawUdp peer;
    peer.send_to("vynp", port);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The datagram is taken in on another thread, so the counter is polled, for 5 seconds at most;
    // the check after the loop reports a timeout.
    while (StatusMgr::instance()->received() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(StatusMgr::instance()->received(), 1u);
}

TEST(Timeouts, BitMaskOfTheValuesTaken) {
    struct Case {
        int transaction, base, keepalive;
        int mask;
        int seconds[3];  // read back
    };
    // Bit 0 stands for the transaction time-out, bit 1 for the base and bit 2 for the keep-alive.
    // A value that is not taken leaves the old one, so the rows build on each other: {-1, 30, 0}
    // gives mask 2 and reads back 11 and 40 from earlier rows. 3000000 s would be 3000000000 ms,
    // above the 2147483647 of a 32-bit int, yet the 5 beside it is still taken.
    const Case cases[] = {
        {20, 25, 40, 7, {20, 25, 40}},    {0, -1, -1, 0, {20, 25, 40}},
        {11, -1, -1, 1, {11, 25, 40}},    {-1, 30, 0, 2, {11, 30, 40}},
        {3000000, -1, 5, 4, {11, 30, 5}},  // 3000000 s do not fit in milliseconds
    };
    int before[3] = {};  // the keep-alive base outlives the framework: given back at the end
    ASSERT_EQ(getTimeout(&before[0], &before[1], &before[2]), SUCCESS);
    for (const Case& c : cases) {
        EXPECT_EQ(setTimeout(c.transaction, c.base, c.keepalive), c.mask);
        int values[3] = {};
        EXPECT_EQ(getTimeout(&values[0], &values[1], &values[2]), SUCCESS);
        EXPECT_EQ(std::vector<int>(values, values + 3), std::vector<int>(c.seconds, c.seconds + 3));
    }
    EXPECT_EQ(getTimeout(nullptr, nullptr, nullptr), SUCCESS);
    EXPECT_EQ(setTimeout(before[0], before[1], before[2]), 7);
}

TEST(SimulatorControls, RangesAndReadBack) {
    int loss = -1, second = -1;
    // The two values are checked and stored one after the other: 50 is in place before 101 is
    // refused, so a failed call may have changed the first value.
    EXPECT_EQ(setPacketLoss(50, 101), INVALID_PARAM);
    EXPECT_EQ(getPacketLoss(&loss, &second), SUCCESS);
    EXPECT_EQ(loss, 50) << "the first value is kept";
    EXPECT_EQ(second, 0);
    // A refused first value ends the call, so the 5 is not stored although it is in range.
    EXPECT_EQ(setPacketLoss(101, 5), INVALID_PARAM);
    EXPECT_EQ(getPacketLoss(&loss, &second), SUCCESS);
    EXPECT_EQ(loss, 50);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(setPacketLoss(0, 30), SUCCESS);
    EXPECT_EQ(getPacketLoss(&loss, nullptr), SUCCESS);
    EXPECT_EQ(loss, 0);

    int delay = -1;
    // A negative delay is not refused as a loss out of range is; it counts as 0 and the call
    // succeeds.
    EXPECT_EQ(setPacketDelay(-5, 7), SUCCESS);
    EXPECT_EQ(getPacketDelay(&delay, &second), SUCCESS);
    EXPECT_EQ(delay, 0);
    EXPECT_EQ(second, 7);

    EXPECT_EQ(initSimulator(true), SUCCESS);
    EXPECT_FALSE(VYNSimulator::instance()->is_enabled()) << "no UDP socket without the framework";
    // Leaves no simulator behind for other tests in this process.
    VYNSimulator::release();
}

}  // namespace
