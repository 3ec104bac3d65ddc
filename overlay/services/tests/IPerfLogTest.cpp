// The bandwidth layer's own log: InitIPerf sets it up from its LogConf (folder, name, one file),
// each test's start and report land there, and a second InitIPerf moves it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "platform/bandwidth/ProbeService.h"
#include "services/RelayProbe.h"

namespace VYNFramework {
namespace {

namespace fs = std::filesystem;

// Runs real bandwidth tests against a probe server on the loopback address and reads the log files
// they leave. The fixture starts the server and keeps its port, RunTest sends one test there and
// blocks until the report has come, and the test body then reads the log. InitIPerf has to come
// before RunTest, because its LogConf decides which folder the lines go to.
LogConf IperfConf(const fs::path& folder) {
    LogConf conf;
    conf.level = 99;
    conf.max_files = 1;
    std::strncpy(conf.dir, (folder.string() + "/").c_str(), sizeof conf.dir - 1);
    std::strncpy(conf.name, "Iperf", sizeof conf.name - 1);
    return conf;
}

// A file that cannot be opened gives an empty string, so a missing log fails the searches for its
// text instead of stopping the test.
std::string Read(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

class IPerfLogTest : public testing::Test {
protected:
    IPerfLogTest() {
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        m_root = fs::temp_directory_path() / ("iperf-log-" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        // The setting belongs to the process-wide service, so the destructor puts 1000 back for
        // the tests that follow.
        lumavo::bandwidth::ProbeService::process().set_second_ms(20);
        m_server = lumavo::bandwidth::ProbeService::process().StartServer("127.0.0.1", 0, &m_port);
    }
    ~IPerfLogTest() override {
        lumavo::bandwidth::ProbeService::process().StopServer(m_server);
        lumavo::bandwidth::ProbeService::process().set_second_ms(1000);
        fs::remove_all(m_root);
    }

    // One short test through the relay detector's probe; waits for its report.
    void RunTest() {
        std::mutex mutex;
        std::condition_variable reported;
        bool done = false;
        lumavo::bandwidth::ProbeParams params{"66000001", "127.0.0.1", m_port, 1, 1, 8, 200, false};
        int id = 0;
        ASSERT_EQ(RelayProbe::process()->DoIPerfUDPOperate(
                      params,
                      [&](const lumavo::bandwidth::ProbeReport&) {
                          std::lock_guard<std::mutex> lock(mutex);
                          done = true;
                          reported.notify_all();
                      },
                      &id),
                  0);
        // The report may come before this wait begins; the predicate looks at done first, so an
        // early notification is not lost.
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(reported.wait_for(lock, std::chrono::seconds(10), [&] { return done; }));
    }

    fs::path m_root;
    int m_server = -1;
    uint16_t m_port = 0;
};

TEST_F(IPerfLogTest, InitIPerfSetsUpItsOwnLogAndMovesItWhenCalledAgain) {
    ASSERT_EQ(RelayProbe::process()->InitIPerf(0, 0, "127.0.0.1", 9999, IperfConf(m_root / "first")), 0);
    RunTest();
    const std::string first = Read(m_root / "first" / "Iperf.log");
    EXPECT_NE(first.find("[IPerf]"), std::string::npos) << first;
    EXPECT_NE(first.find("UDP test"), std::string::npos) << first;
    EXPECT_NE(first.find(" sec "), std::string::npos) << first;  // the report line

    ASSERT_EQ(RelayProbe::process()->InitIPerf(0, 0, "127.0.0.1", 9999, IperfConf(m_root / "second")), 0);
    RunTest();
    EXPECT_NE(Read(m_root / "second" / "Iperf.log").find(" sec "), std::string::npos);
    // Equal to the text read before the second InitIPerf, so the second test added nothing to the
    // old file.
    EXPECT_EQ(Read(m_root / "first" / "Iperf.log"), first);
}

}  // namespace
}  // namespace VYNFramework
