// LogSource: where the logger takes the local time and the thread id of a line from.
#pragma once

namespace VYNFramework {

// Local wall-clock time, split.
struct LocalStamp {
    int year = 0;   // full year
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// The seam tests replace to get exact lines and file names. Implementations are called from any
// thread at once.
class LogSource {
public:
    virtual ~LogSource() = default;
    virtual LocalStamp local_now() = 0;
    // Operating-system id of the calling thread.
    virtual unsigned long thread_id() = 0;
};

// The real source: the wall clock as local time and the kernel thread id (both cached per thread).
LogSource& system_log_source();

}  // namespace VYNFramework
