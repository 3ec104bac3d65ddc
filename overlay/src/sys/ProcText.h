// Readers of the /proc text formats used by the statistics.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VYNFramework::proc {

// The value of a "Key: value [kB]" line (/proc/meminfo, /proc/self/status) or a "key: value"
// line (/proc/self/io). False when the key is missing.
bool find_value(const std::string& text, const std::string& key, uint64_t& value);

// The fields after the command name of /proc/<pid>/stat, starting with field 3 (state).
std::vector<std::string> stat_fields(const std::string& text);

// Aggregate counters of the "cpu" line of /proc/stat and the number of "cpuN" lines.
struct CpuTimes {
    uint64_t idle = 0;   // idle + iowait
    uint64_t total = 0;  // user, nice, system, idle, iowait, irq, softirq, steal
    int processors = 0;
};
bool cpu_times(const std::string& text, CpuTimes& times);

// Mount points of /proc/self/mounts whose source is a device path, and the root.
std::vector<std::string> disk_mounts(const std::string& text);

}  // namespace VYNFramework::proc
