// The one clock of pellam: every timer heap of the library reads it, the keep-alive schedule runs on
// it (monotonic milliseconds, never wall time), and the library's fixed sleeps (the 5 ms passes of
// candidate gathering, the 100 ms waits of NAT detection) go through it. Tests install their own.
#pragma once

namespace pellam {

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic milliseconds since an arbitrary start.
    virtual long long now_ms() = 0;
    // A fixed sleep of the library.
    virtual void sleep_ms(unsigned msec) = 0;
    // The real milliseconds to wait for socket events in place of `msec` of clock time.
    virtual int wait_ms(unsigned msec) = 0;
};

// The clock in use (the system's steady clock unless a test installed one).
Clock& clock();
// Installs a clock (null: the system's again). Set before the library runs; the clock must
// outlive every use.
void set_clock(Clock* clock);
// The timer heap's form of now_ms.
long long clock_now_for_heap(void* unused);

}  // namespace pellam
