/*
 * Gives the logger its time and thread id through one shared object, whose cached values are
 * thread-local, so concurrent calls need no lock.
 */
#include "log/LogSource.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>

namespace VYNFramework {
namespace {

class SystemLogSource final : public LogSource {
public:
    LocalStamp local_now() override {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        // Starts at -1 so that the first call on a thread fills split. Only the whole seconds are
        // cached; the milliseconds come from the clock reading of each call.
        thread_local time_t split_second = -1;
        thread_local std::tm split{};
        if (now.tv_sec != split_second) {  // localtime_r once per second and thread
            localtime_r(&now.tv_sec, &split);
            split_second = now.tv_sec;
        }
        LocalStamp s;
        s.year = split.tm_year + 1900;
        s.month = split.tm_mon + 1;
        s.day = split.tm_mday;
        s.hour = split.tm_hour;
        s.minute = split.tm_min;
        s.second = split.tm_sec;
        s.millisecond = static_cast<int>(now.tv_nsec / 1000000);
        return s;
    }

    unsigned long thread_id() override {
        thread_local const unsigned long tid = static_cast<unsigned long>(syscall(SYS_gettid));
        return tid;
    }
};

}  // namespace

LogSource& system_log_source() {
    // Built on the first call, so it is ready even for logging during static initialisation.
    static SystemLogSource source;
    return source;
}

}  // namespace VYNFramework
