/*
 * Reports machine-wide figures by combining a StatSource, which fetches the raw data, with the
 * /proc parsers. CPU use is the change between two stored samples and is guarded by a mutex;
 * memory, disk and adapter queries start from nothing each time. Failed reads show up as zeros or
 * the all-zero address rather than as an error code.
 */
#include "src/sys/SystemStat.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "src/sys/LazyInstance.h"
#include "src/sys/ProcText.h"

namespace VYNFramework {
namespace {

LazyInstance<SystemStat> g_system_stat;

const char kNoAddress[] = "000000000000";

// Saturates instead of wrapping: sizes of 4 TiB and more report UINT32_MAX.
uint32_t kib32(uint64_t kib) {
    return static_cast<uint32_t>(std::min<uint64_t>(kib, UINT32_MAX));
}

bool qualifies(const Adapter& a, bool skip_loopback) {
    if (a.ip.empty() || a.ip == "0.0.0.0") return false;
    return !skip_loopback || (!a.loopback && a.name.find("Loopback") == std::string::npos);
}

}  // namespace

SystemStat* SystemStat::instance() {
    return g_system_stat.get([] { return new SystemStat(std::make_shared<SystemStatSource>()); });
}

void SystemStat::release() {
    g_system_stat.release();
}

SystemStat::SystemStat(std::shared_ptr<const StatSource> source) : m_source(std::move(source)) {}

int SystemStat::get_cpu_usage() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string text;
    proc::CpuTimes now;
    // A failed read returns before the stored sample changes, so the next good call measures
    // across the gap.
    if (!m_source->read_text("/proc/stat", text) || !proc::cpu_times(text, now)) return 0;
    // The aggregate counters add up every processor; one processor's time is their share.
    const double time = static_cast<double>(now.total) / now.processors;
    const auto idle = static_cast<int64_t>(now.idle);
    if (m_previous_idle == 0) {
        m_previous_idle = idle;
        m_previous_time = time;
        return 0;
    }
    const double delta_idle = static_cast<double>(idle - m_previous_idle);
    const double delta_time = time - m_previous_time;
    m_previous_idle = idle;
    m_previous_time = time;
    if (delta_time <= 0) return 0;
    // Idle ticks are summed over all processors while delta_time is for one, hence the second
    // division. With 4 processors, 400 more total ticks and 300 more idle ones, delta_time is 100
    // and usage is 100 - 300 / 100 * 100 / 4 = 25. The 0.5 rounds to nearest.
    const int usage =
        static_cast<int>(100.0 - delta_idle / delta_time * 100.0 / now.processors + 0.5);
    // The kernel's iowait counter can go down between reads, which would push the result above
    // 100.
    return std::clamp(usage, 0, 100);
}

int SystemStat::get_memory_usage(uint32_t* total_physical, uint32_t* available_physical,
                                 uint32_t* total_virtual, uint32_t* available_virtual) const {
    uint64_t total = 0, available = 0, limit = 0, committed = 0;
    std::string text;
    if (m_source->read_text("/proc/meminfo", text)) {
        // Results are ignored on purpose: a missing key leaves its variable at 0.
        proc::find_value(text, "MemTotal", total);
        // Kernels without MemAvailable fall back to MemFree.
        if (!proc::find_value(text, "MemAvailable", available))
            proc::find_value(text, "MemFree", available);
        proc::find_value(text, "CommitLimit", limit);
        proc::find_value(text, "Committed_AS", committed);
    }
    if (total_physical) *total_physical = kib32(total);
    if (available_physical) *available_physical = kib32(available);
    if (total_virtual) *total_virtual = kib32(limit);
    // With overcommit, the committed amount can exceed the limit, and the unsigned subtraction
    // would wrap.
    if (available_virtual) *available_virtual = kib32(limit > committed ? limit - committed : 0);
    return 0;
}

int SystemStat::get_disk_usage(uint64_t* total_mb, uint64_t* free_mb) const {
    uint64_t total = 0, available = 0;
    std::string text;
    if (m_source->read_text("/proc/self/mounts", text)) {
        std::set<uint64_t> seen;
        for (const std::string& mount : proc::disk_mounts(text)) {
            DiskSpace space;
            if (!m_source->disk_space(mount, space) || space.total_bytes == 0) continue;
            // The same file system mounted at several places, such as by a bind mount, has one
            // device number and is added once.
            if (!seen.insert(space.device).second) continue;
            total += space.total_bytes / 1048576;
            available += space.available_bytes / 1048576;
        }
    }
    if (total_mb) *total_mb = total;
    if (free_mb) *free_mb = available;
    return 0;
}

std::string SystemStat::get_mac_address(int index, bool skip_loopback) const {
    std::vector<Adapter> adapters;
    if (!m_source->adapters(adapters)) return kNoAddress;
    return pick_mac_address(adapters, index, skip_loopback);
}

// The index counts places in the whole list, not qualifying adapters. For lo, eth0, wlan0 with
// loopback skipped, index 0 and 1 both give eth0 and index 2 gives wlan0. An index past the end
// gives the last qualifying adapter.
std::string pick_mac_address(const std::vector<Adapter>& adapters, int index, bool skip_loopback) {
    const Adapter* candidate = nullptr;
    int counter = 0;
    for (const Adapter& a : adapters) {
        if (qualifies(a, skip_loopback)) candidate = &a;
        if (counter >= index && candidate != nullptr) break;
        ++counter;
    }
    if (candidate == nullptr || candidate->hardware.empty()) return kNoAddress;
    std::string hex;
    // Two hex digits and the terminating zero.
    char digits[3];
    for (uint8_t b : candidate->hardware) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        hex += digits;
    }
    return hex;
}

}  // namespace VYNFramework
