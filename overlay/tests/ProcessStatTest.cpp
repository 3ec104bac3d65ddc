/*
 * Checks ProcessStat against scripted input: the fixture tests set the processor count, clock and
 * /proc texts in a shared FakeStatSource, then compare the computed values. CPU usage is a
 * difference between two calls, so those tests are sequences in which each step builds on the
 * sample kept before it. The clock counts 10'000'000 units to a second, and the percentage is a
 * share of all processors together. The last test reads the running process through the singleton
 * instead.
 */
#include "src/sys/ProcessStat.h"

#include <gtest/gtest.h>

#include "FakeStatSource.h"

using namespace VYNFramework;
using VYNFramework::testing::FakeStatSource;

namespace {

// /proc/self/stat with utime and stime (fields 14 and 15); the name holds ") (" on purpose.
std::string stat_text(uint64_t utime, uint64_t stime) {
    // Counting fields from the first ")" or by blanks alone would shift utime and stime; only the
    // last ")" ends the name.
    return "4242 (a) (b c) S 1 4242 4242 0 -1 4194560 100 0 0 0 " + std::to_string(utime) + " " +
           std::to_string(stime) + " 0 0 20 0 3 0 12345 1000000 200\n";
}

class ProcessStatTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeStatSource> source = std::make_shared<FakeStatSource>();
};

}  // namespace

TEST_F(ProcessStatTest, InitReadsProcessorCount) {
    source->processors = 6;
    ProcessStat stat(source);
    EXPECT_EQ(stat.init(), 6);
}

TEST_F(ProcessStatTest, OneBusyThreadOnFourProcessorsIsAQuarter) {
    ProcessStat stat(source);
    source->now = 50'000'000;
    source->texts["/proc/self/stat"] = stat_text(300, 100);
    EXPECT_EQ(stat.get_cpu_usage(), -1) << "first call only takes a sample";

    source->now += 10'000'000;                               // one second
    source->texts["/proc/self/stat"] = stat_text(380, 120);  // 100 ticks of 10 ms
    EXPECT_EQ(stat.get_cpu_usage(), 25);

    source->now += 10'000'000;
    source->texts["/proc/self/stat"] = stat_text(381, 120);  // 1 tick: 0.25 % rounds to 0
    EXPECT_EQ(stat.get_cpu_usage(), 0);
}

// A total of zero ticks must still count as a sample: the next call then sees 40 ticks, 400 ms of
// the 4 s that four processors offer, which is 10 %.
TEST_F(ProcessStatTest, AFirstSampleOfNoProcessTimeIsASample) {
    ProcessStat stat(source);
    source->now = 50'000'000;
    source->texts["/proc/self/stat"] = stat_text(0, 0);  // less than one tick used so far
    EXPECT_EQ(stat.get_cpu_usage(), -1);

    source->now += 10'000'000;
    source->texts["/proc/self/stat"] = stat_text(40, 0);
    EXPECT_EQ(stat.get_cpu_usage(), 10);
}

TEST_F(ProcessStatTest, CpuFailsWithoutTimeOrProcessTimes) {
    ProcessStat stat(source);
    EXPECT_EQ(stat.get_cpu_usage(), -1) << "no /proc/self/stat";
    source->texts["/proc/self/stat"] = stat_text(10, 10);
    source->now = 1000;
    EXPECT_EQ(stat.get_cpu_usage(), -1);
    source->texts["/proc/self/stat"] = stat_text(20, 10);
    EXPECT_EQ(stat.get_cpu_usage(), -1) << "no time passed";
    source->now += 10'000'000;
    // The call with no time passed must not replace the earlier 20-tick sample, or this difference
    // would be 0. 100 ms of 4 s is 2.5 %, rounded up to 3.
    EXPECT_EQ(stat.get_cpu_usage(), 3) << "samples kept: 10 ticks over 4 processors in 1 s";
    source->texts["/proc/self/stat"] = "garbage";
    EXPECT_EQ(stat.get_cpu_usage(), -1);
}

TEST_F(ProcessStatTest, MemoryAndIoCounters) {
    ProcessStat stat(source);
    uint64_t a = 7, b = 7;
    EXPECT_EQ(stat.get_memory_usage(&a, &b), -1);
    EXPECT_EQ(stat.get_io_bytes(&a, &b), -1);
    EXPECT_EQ(a, 7u);

    source->texts["/proc/self/status"] =
        "Name:\tvyn\nVmData:\t    2000 kB\nVmStk:\t     136 kB\nVmRSS:\t    5120 kB\n";
    source->texts["/proc/self/io"] = "rchar: 123456\nwchar: 654321\nsyscr: 10\nread_bytes: 4096\n";
    ASSERT_EQ(stat.get_memory_usage(&a, &b), 0);
    EXPECT_EQ(a, 5120u * 1024);
    // The data figure is VmData plus VmStk, 2000 + 136 kB.
    EXPECT_EQ(b, 2136u * 1024);
    ASSERT_EQ(stat.get_io_bytes(&a, &b), 0);
    EXPECT_EQ(a, 123456u);
    EXPECT_EQ(b, 654321u);
    EXPECT_EQ(stat.get_memory_usage(nullptr, &b), 0);
    EXPECT_EQ(stat.get_io_bytes(&a, nullptr), 0);
}

TEST(ProcessStatSystem, ReadsTheRunningProcess) {
    ProcessStat* stat = ProcessStat::instance();
    EXPECT_GE(stat->init(), 1);
    uint64_t rss = 0, data = 0;
    EXPECT_EQ(stat->get_memory_usage(&rss, &data), 0);
    EXPECT_GT(rss, 0u);
    EXPECT_EQ(ProcessStat::instance(), stat);
    ProcessStat::release();
}
