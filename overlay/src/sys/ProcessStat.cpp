/*
 * Measures this process through a StatSource that supplies the /proc texts, clock and tick rate.
 * CPU use comes from the difference between two samples, so the first successful call only stores
 * a baseline, and callers of the shared singleton also share that baseline. Memory and I/O figures
 * are read afresh on each call, and their outs are written only once all the needed values have
 * been found.
 */
#include "src/sys/ProcessStat.h"

#include <cstdlib>

#include "src/sys/LazyInstance.h"
#include "src/sys/ProcText.h"

namespace VYNFramework {
namespace {

LazyInstance<ProcessStat> g_process_stat;

constexpr size_t kUtimeField = 11;  // field 14 of /proc/self/stat, counted from field 3
constexpr size_t kStimeField = 12;

}  // namespace

ProcessStat* ProcessStat::instance() {
    return g_process_stat.get([] { return new ProcessStat(std::make_shared<SystemStatSource>()); });
}

void ProcessStat::release() {
    g_process_stat.release();
}

ProcessStat::ProcessStat(std::shared_ptr<const StatSource> source) : m_source(std::move(source)) {
    init();
}

// The count divides process times in get_cpu_usage, so it is kept at 1 or more.
int ProcessStat::init() {
    m_processors = m_source->processor_count();
    if (m_processors < 1) m_processors = 1;
    return m_processors;
}

bool ProcessStat::process_time(uint64_t& time) const {
    std::string text;
    if (!m_source->read_text("/proc/self/stat", text)) return false;
    const auto fields = proc::stat_fields(text);
    // The system time has the higher index, so this one check covers both fields.
    if (fields.size() <= kStimeField) return false;
    const uint64_t ticks = std::strtoull(fields[kUtimeField].c_str(), nullptr, 10) +
                           std::strtoull(fields[kStimeField].c_str(), nullptr, 10);
    // Multiplying before dividing keeps fractions of a second: 250 ticks at 100 per second give
    // 25000000 units, or 2.5 s.
    time = ticks * 10000000u / static_cast<uint64_t>(m_source->clock_ticks_per_second());
    return true;
}

int ProcessStat::get_cpu_usage() {
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint64_t now = m_source->now_100ns();
    uint64_t process = 0;
    if (!process_time(process)) return -1;
    // Dividing by the processor count makes 100 mean the whole machine: one busy thread on 4
    // processors shows as 25.
    process /= static_cast<uint64_t>(m_processors);
    // The wall clock is never 0; a process time of 0 is a real sample (less than one tick used).
    if (m_previous_wall == 0) {
        m_previous_process = process;
        m_previous_wall = now;
        return -1;
    }
    const int64_t delta_process = static_cast<int64_t>(process - m_previous_process);
    const int64_t delta_wall = static_cast<int64_t>(now - m_previous_wall);
    // Leaves the stored sample alone and avoids a division by zero.
    if (delta_wall == 0) return -1;
    m_previous_process = process;
    m_previous_wall = now;
    // Adding half the divisor rounds to the nearest percent: 2560000 of 10000000 units gives
    // 261000000 / 10000000 = 26.
    return static_cast<int>((delta_process * 100 + delta_wall / 2) / delta_wall);
}

int ProcessStat::get_memory_usage(uint64_t* working_set, uint64_t* pagefile_use) const {
    std::string text;
    uint64_t rss = 0, data = 0, stack = 0;
    if (!m_source->read_text("/proc/self/status", text) || !proc::find_value(text, "VmRSS", rss) ||
        !proc::find_value(text, "VmData", data) || !proc::find_value(text, "VmStk", stack))
        return -1;
    // The status file counts in units of 1024 bytes.
    if (working_set) *working_set = rss * 1024;
    if (pagefile_use) *pagefile_use = (data + stack) * 1024;
    return 0;
}

int ProcessStat::get_io_bytes(uint64_t* bytes_read, uint64_t* bytes_written) const {
    std::string text;
    uint64_t read = 0, written = 0;
    if (!m_source->read_text("/proc/self/io", text) || !proc::find_value(text, "rchar", read) ||
        !proc::find_value(text, "wchar", written))
        return -1;
    if (bytes_read) *bytes_read = read;
    if (bytes_written) *bytes_written = written;
    return 0;
}

}  // namespace VYNFramework
