// Process and system statistics (getProcessCpuUsage, getProcessMemoryUsage, getProcessIOBytes,
// getSystemCpuUsage, getSystemMemoryUsage, getSystemDiskUsage).
#include <climits>
#include <cstdint>

#include "api/VYNClient.h"
#include "src/sys/ProcessStat.h"
#include "src/sys/SystemStat.h"

using namespace VYNFramework;

namespace {

// An unsigned count as an int output, stopping at INT_MAX; a null output is skipped.
void put_count(int* out, uint64_t value) {
    // The range test runs on the 64-bit value before the cast, so the cast always fits: 3000000000
    // is stored as 2147483647 instead of turning negative.
    if (out != nullptr) *out = value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

}  // namespace

int getProcessCpuUsage() {
    return ProcessStat::instance()->get_cpu_usage();
}

int getProcessMemoryUsage(uint64_t* working_set, uint64_t* pagefile_use) {
    // The outputs are 64-bit already, so they go straight through without put_count; skipping null
    // ones is left to ProcessStat.
    return ProcessStat::instance()->get_memory_usage(working_set, pagefile_use);
}

int getProcessIOBytes(uint64_t* bytes_read, uint64_t* bytes_written) {
    return ProcessStat::instance()->get_io_bytes(bytes_read, bytes_written);
}

int getSystemCpuUsage() {
    return SystemStat::instance()->get_cpu_usage();
}

int getSystemMemoryUsage(int* total_physical, int* available_physical, int* total_virtual,
                         int* available_virtual) {
    // The counts are read into locals first, as the caller's outputs are ints and may be null.
    // Starting at zero matters because the outputs are written whatever the result: a read that
    // stores nothing yields 0, not stray memory.
    uint32_t kb[4] = {};
    const int result = SystemStat::instance()->get_memory_usage(&kb[0], &kb[1], &kb[2], &kb[3]);
    // In KB the limit of an int lies just under 2 TB, which a virtual total can pass; put_count
    // then reports INT_MAX.
    put_count(total_physical, kb[0]);
    put_count(available_physical, kb[1]);
    put_count(total_virtual, kb[2]);
    put_count(available_virtual, kb[3]);
    return result;
}

int getSystemDiskUsage(int* total_mb, int* available_mb) {
    // Zeroed for the same reason as the memory counts: both values are passed on even when the
    // result is a failure.
    uint64_t total = 0;
    uint64_t available = 0;
    const int result = SystemStat::instance()->get_disk_usage(&total, &available);
    put_count(total_mb, total);
    put_count(available_mb, available);
    return result;
}
