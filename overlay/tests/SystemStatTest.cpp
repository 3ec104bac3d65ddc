/*
 * Feeds SystemStat with canned /proc texts, disk sizes and adapter lists through a fake source and
 * checks the figures it derives from them. CPU usage depends on the previous sample, so the order
 * of calls in those tests matters; memory, disk and MAC results depend only on what the source
 * holds at that moment. A last test reads the real machine and can therefore check only plausible
 * ranges.
 */
#include "src/sys/SystemStat.h"

#include <gtest/gtest.h>

#include "FakeStatSource.h"

using namespace VYNFramework;
using VYNFramework::testing::FakeStatSource;

namespace {

// /proc/stat with the aggregate line (user nice system idle iowait irq softirq steal) and two
// processors.
std::string proc_stat(uint64_t busy, uint64_t idle) {
    // All busy time goes into the user column and idle time into the fourth. The per-processor
    // lines never change, so a parser that read them instead of the aggregate would see no
    // progress.
    return "cpu  " + std::to_string(busy) + " 0 0 " + std::to_string(idle) +
           " 0 0 0 0 0 0\ncpu0 1 0 0 1 0 0 0 0 0 0\ncpu1 1 0 0 1 0 0 0 0 0 0\nintr 5\n";
}

class SystemStatTest : public ::testing::Test {
protected:
    // Must be declared before `stat`, whose initialiser uses it.
    std::shared_ptr<FakeStatSource> source = std::make_shared<FakeStatSource>();
    SystemStat stat{source};
};

}  // namespace

TEST_F(SystemStatTest, CpuUsageFromIdleShare) {
    EXPECT_EQ(stat.get_cpu_usage(), 0) << "no /proc/stat";
    source->texts["/proc/stat"] = proc_stat(1000, 5000);
    EXPECT_EQ(stat.get_cpu_usage(), 0) << "first sample";
    source->texts["/proc/stat"] = proc_stat(1150, 5050);  // 150 busy, 50 idle
    // 150 busy out of 150 + 50 elapsed gives 75 percent.
    EXPECT_EQ(stat.get_cpu_usage(), 75);
    source->texts["/proc/stat"] = proc_stat(1150, 5250);
    EXPECT_EQ(stat.get_cpu_usage(), 0);
    // The same text twice means an elapsed total of 0, which must not be used as a divisor.
    EXPECT_EQ(stat.get_cpu_usage(), 0) << "no time passed";
}

TEST_F(SystemStatTest, CpuUsageStaysWithinRange) {
    // Counters that go backwards or jump must not leave 0..100.
    const std::pair<uint64_t, uint64_t> samples[] = {
        {100, 100}, {50, 900}, {5000, 900}, {5000, 100000}, {6000, 99000}, {6000, 99000}, {1, 1}};
    // Each pair is measured against the one before: from {100, 100} to {50, 900} busy falls by 50
    // while idle grows by 800, and the final {1, 1} makes both fall.
    for (const auto& [busy, idle] : samples) {
        source->texts["/proc/stat"] = proc_stat(busy, idle);
        const int usage = stat.get_cpu_usage();
        EXPECT_GE(usage, 0);
        EXPECT_LE(usage, 100);
    }
}

TEST_F(SystemStatTest, MemoryInKib) {
    source->texts["/proc/meminfo"] =
        "MemTotal:       16303412 kB\nMemFree:  100 kB\nMemAvailable:   12000000 kB\n"
        "CommitLimit:    9000000 kB\nCommitted_AS:   3000000 kB\n";
    uint32_t t = 0, a = 0, tv = 0, av = 0;
    EXPECT_EQ(stat.get_memory_usage(&t, &a, &tv, &av), 0);
    EXPECT_EQ(t, 16303412u);
    EXPECT_EQ(a, 12000000u);
    EXPECT_EQ(tv, 9000000u);
    // CommitLimit minus Committed_AS: 9000000 - 3000000.
    EXPECT_EQ(av, 6000000u);

    source->texts["/proc/meminfo"] =
        "MemTotal: 8000000000 kB\nMemFree: 10 kB\nCommitLimit: 5 kB\nCommitted_AS: 9 kB\n";
    EXPECT_EQ(stat.get_memory_usage(&t, &a, &tv, &av), 0);
    EXPECT_EQ(t, UINT32_MAX) << "cut to 32 bits";
    EXPECT_EQ(a, 10u) << "MemFree without MemAvailable";
    // 5 - 9 would wrap to a huge unsigned number, so the result is held at 0.
    EXPECT_EQ(av, 0u) << "over-committed";
}

TEST_F(SystemStatTest, DiskUsageSumsEachFileSystemOnceInMib) {
    source->texts["/proc/self/mounts"] =
        "overlay / overlay rw 0 0\nproc /proc proc rw 0 0\n/dev/sda1 /data ext4 rw 0 0\n"
        "/dev/sda1 /mnt/bind ext4 rw 0 0\n/dev/sdb1 /gone ext4 rw 0 0\ntmpfs /run tmpfs rw 0 0\n";
    // Total is 3 + 10 = 13 and free is 1 + 4 = 5, with the odd 1000 bytes dropped. /mnt/bind has
    // the same device number 2 as /data and is not added again, /gone has no disk entry, and the
    // 99 MiB of /run are left out.
    source->disks["/"] = {3u * 1048576 + 1000, 1048576 + 1000, 1};
    source->disks["/data"] = {10u * 1048576, 4u * 1048576, 2};
    source->disks["/mnt/bind"] = {10u * 1048576, 4u * 1048576, 2};
    source->disks["/run"] = {99u * 1048576, 99u * 1048576, 3};
    // Starting at 7 shows below that zeros are really written when there is no mount table.
    uint64_t total = 7, free = 7;
    EXPECT_EQ(stat.get_disk_usage(&total, &free), 0);
    EXPECT_EQ(total, 13u);
    EXPECT_EQ(free, 5u);

    source->texts.clear();
    EXPECT_EQ(stat.get_disk_usage(&total, &free), 0);
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(free, 0u);
}

TEST(MacAddress, PicksQualifyingAdapter) {
    const Adapter lo{"lo", "127.0.0.1", true, {0, 0, 0, 0, 0, 0}};
    const Adapter down{"eth1", "0.0.0.0", false, {0x02, 0x11, 0x22, 0x33, 0x44, 0x55}};
    const Adapter eth0{"eth0", "10.0.0.7", false, {0x52, 0x54, 0x00, 0xAB, 0xCD, 0xEF}};
    const Adapter wlan{"wlan0", "192.168.1.5", false, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}};

    EXPECT_EQ(pick_mac_address({lo, down}, 0, true), "000000000000");
    EXPECT_EQ(pick_mac_address({lo, down}, 0, false), "000000000000") << "loopback's own address";
    EXPECT_EQ(pick_mac_address({lo, eth0, wlan}, 0, true), "525400abcdef");
    EXPECT_EQ(pick_mac_address({lo, eth0, wlan}, 2, true), "001a2b3c4d5e");
    EXPECT_EQ(pick_mac_address({lo, eth0, wlan}, 9, true), "001a2b3c4d5e") << "last candidate";
    EXPECT_EQ(pick_mac_address({}, 0, true), "000000000000");
}

TEST(MacAddress, FailedAdapterQueryGivesDefault) {
    auto source = std::make_shared<FakeStatSource>();
    source->adapter_list = {{"eth0", "10.0.0.7", false, {1, 2, 3, 4, 5, 6}}};
    SystemStat stat(source);
    EXPECT_EQ(stat.get_mac_address(0, true), "010203040506");
    // The adapter list stays filled, so the default address can come only from the failed query.
    source->adapters_fail = true;
    EXPECT_EQ(stat.get_mac_address(0, true), "000000000000");
}

TEST(SystemStatSystem, ReadsTheRunningMachine) {
    SystemStat* stat = SystemStat::instance();
    uint32_t total = 0, available = 0;
    EXPECT_EQ(stat->get_memory_usage(&total, &available, nullptr, nullptr), 0);
    EXPECT_GT(total, 0u);
    EXPECT_LE(available, total);
    // Two hex digits per byte make the length even, whichever adapter the machine has.
    EXPECT_EQ(stat->get_mac_address(0, true).size() % 2, 0u);
    EXPECT_EQ(stat->get_cpu_usage(), 0);
    SystemStat::release();
}
