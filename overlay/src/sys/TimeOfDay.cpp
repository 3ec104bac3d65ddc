/*
 * Reads the wall and monotonic clocks through one shared helper, and does borrow and carry
 * arithmetic on the resulting pairs of seconds and microseconds.
 */
#include "src/sys/TimeOfDay.h"

#include <cerrno>
#include <ctime>

namespace VYNFramework {
namespace {

constexpr long kUsecPerSecond = 1000000;

int read_clock(clockid_t clock, timeval* tv) {
    if (tv == nullptr) {
        errno = EINVAL;
        return -1;
    }
    timespec ts{};
    clock_gettime(clock, &ts);
    tv->tv_sec = ts.tv_sec;
    tv->tv_usec = ts.tv_nsec / 1000;
    return 0;
}

}  // namespace

int vyn_gettimeofday(timeval* tv, void* /*tz*/) {
    return read_clock(CLOCK_REALTIME, tv);
}

int vyn_monotonic_time(timeval* tv) {
    return read_clock(CLOCK_MONOTONIC, tv);
}

timeval timeval_sub(const timeval& a, const timeval& b) {
    if (a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_usec <= b.tv_usec)) return {0, 0};
    timeval r{a.tv_sec - b.tv_sec, a.tv_usec - b.tv_usec};
    // With both inputs holding microseconds below one million, a single borrow is enough: 5 s
    // 200000 us minus 3 s 900000 us gives 2 s and -700000 us, then 1 s 300000 us.
    if (r.tv_usec < 0) {
        r.tv_sec -= 1;
        r.tv_usec += kUsecPerSecond;
    }
    return r;
}

timeval timeval_add(const timeval& a, const timeval& b) {
    const long micros = a.tv_usec + b.tv_usec;
    return {a.tv_sec + b.tv_sec + micros / kUsecPerSecond, micros % kUsecPerSecond};
}

}  // namespace VYNFramework
