// Time pairs (seconds and microseconds, the C `timeval`) and their arithmetic.
//
// The wall clock is for texts and stored times; timers and deadlines use the monotonic clock.
// Seconds are 64-bit, so neither clock wraps in 2038.
#pragma once

#include <sys/time.h>

namespace VYNFramework {

// Fills `tv` with the wall-clock time since 1970-01-01 00:00:00 UTC; `tz` is ignored.
// Returns 0, or -1 with errno EINVAL for a null `tv`.
int vyn_gettimeofday(timeval* tv, void* tz = nullptr);

// Fills `tv` with the monotonic clock (time since an unspecified start that never goes back).
// Returns 0, or -1 with errno EINVAL for a null `tv`.
int vyn_monotonic_time(timeval* tv);

// a - b; {0, 0} whenever a is not later than b.
timeval timeval_sub(const timeval& a, const timeval& b);

// a + b with the microseconds carried into the seconds.
timeval timeval_add(const timeval& a, const timeval& b);

}  // namespace VYNFramework
