// A manual clock for one timer heap: tests move time and poll the heap at every due time on the way.
#pragma once

#include "pj/os.h"
#include "pj/timer.h"

class ManualHeapClock {
public:
    void attach(pj_timer_heap_t* heap) {
        heap_ = heap;
        pj_timer_heap_set_clock(heap, &ManualHeapClock::read, this);
    }
    long long now() const { return now_; }
    // Moves to `msec`, firing every timer due on the way at its own time.
    void advance_to(long long msec) {
        for (;;) {
            pj_time_val next{};
            pj_timer_heap_poll(heap_, &next);
            long long due = now_ + pj_time_val_msec(next);
            if (pj_timer_heap_count(heap_) == 0 || due > msec) break;
            if (due > now_) now_ = due;
        }
        now_ = msec;
        pj_timer_heap_poll(heap_, nullptr);
    }
    void advance(long long msec) { advance_to(now_ + msec); }

private:
    static long long read(void* self) { return static_cast<ManualHeapClock*>(self)->now_; }
    pj_timer_heap_t* heap_ = nullptr;
    long long now_ = 1000000;
};
