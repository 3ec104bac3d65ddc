// Statistics of the machine: CPU use, memory, disk space and the adapter hardware address.
//
// Read from /proc, statvfs and getifaddrs through a StatSource. The CPU measurement keeps the
// previous sample and holds the object's mutex; the other queries keep no state.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "src/sys/StatSource.h"

namespace VYNFramework {

class SystemStat {
public:
    // The singleton over the running system, created on first use under its creation mutex.
    static SystemStat* instance();
    // Deletes the singleton under the same mutex.
    static void release();

    explicit SystemStat(std::shared_ptr<const StatSource> source);
    virtual ~SystemStat() = default;

    // The machine's CPU use in percent (0..100) since the previous call; 0 on the first call
    // and when /proc/stat cannot be read.
    int get_cpu_usage();

    // In KiB, each cut to 32 bits: MemTotal, MemAvailable, CommitLimit and what of it is not
    // committed (/proc/meminfo). Outs the system does not report stay 0; always 0.
    int get_memory_usage(uint32_t* total_physical, uint32_t* available_physical,
                         uint32_t* total_virtual, uint32_t* available_virtual) const;

    // Sizes of the mounted disk file systems (each once), in MiB per file system then added:
    // total and available to this user. Both outs start at 0; always 0.
    int get_disk_usage(uint64_t* total_mb, uint64_t* free_mb) const;

    // The hardware address of one adapter as lowercase hex ("%02x" per byte); "000000000000"
    // when no adapter qualifies or the adapter list cannot be read. See pick_mac_address.
    std::string get_mac_address(int index, bool skip_loopback) const;

    SystemStat(const SystemStat&) = delete;
    SystemStat& operator=(const SystemStat&) = delete;

private:
    std::shared_ptr<const StatSource> m_source;
    std::mutex m_mutex;           // held by the CPU measurement
    int64_t m_previous_idle = 0;  // jiffies, 0 = no sample yet
    double m_previous_time = 0;   // jiffies per processor
};

// Walks `adapters` in order with a counter from 0. An adapter qualifies when it has an IPv4
// address and, with `skip_loopback`, is no loopback; a qualifying adapter becomes the candidate.
// The walk stops once the counter has reached `index` and a candidate exists. Returns the
// candidate's address as hex, or "000000000000".
std::string pick_mac_address(const std::vector<Adapter>& adapters, int index, bool skip_loopback);

}  // namespace VYNFramework
