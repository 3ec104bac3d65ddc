// Statistics of this process: processor count, CPU use, memory and I/O counters.
//
// Read from /proc through a StatSource. The CPU measurement keeps the previous sample and holds
// the object's mutex; the other queries keep no state and take no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "src/sys/StatSource.h"

namespace VYNFramework {

class ProcessStat {
public:
    // The singleton over the running system, created on first use under its creation mutex.
    static ProcessStat* instance();
    // Deletes the singleton under the same mutex.
    static void release();

    // A measurement over `source` (tests give their own).
    explicit ProcessStat(std::shared_ptr<const StatSource> source);
    virtual ~ProcessStat() = default;

    // Reads the processor count, keeps and returns it.
    int init();

    // The process's CPU use in percent of the whole machine since the previous call; -1 on the
    // first call, when the process times cannot be read and when no time has passed.
    int get_cpu_usage();

    // Resident set and private writable memory (VmRSS; VmData + VmStk) in bytes. 0, or -1 when
    // /proc/self/status cannot be read. A null out is skipped.
    int get_memory_usage(uint64_t* working_set, uint64_t* pagefile_use) const;

    // Bytes read and written by the process (rchar, wchar of /proc/self/io). 0, or -1 when the
    // counters cannot be read. A null out is skipped.
    int get_io_bytes(uint64_t* bytes_read, uint64_t* bytes_written) const;

    ProcessStat(const ProcessStat&) = delete;
    ProcessStat& operator=(const ProcessStat&) = delete;

private:
    // Kernel plus user time of the process in 100-ns units; false when it cannot be read.
    bool process_time(uint64_t& time) const;

    std::shared_ptr<const StatSource> m_source;
    std::mutex m_mutex;  // held by the CPU measurement
    int m_processors = 1;
    uint64_t m_previous_wall = 0;     // 100-ns units, 0 = no sample yet
    uint64_t m_previous_process = 0;  // 100-ns units per processor
};

}  // namespace VYNFramework
