// TimerWheel: the hashed timing wheel under every timer facade.
#pragma once

#include <cstdint>
#include <vector>

#include "timer/TimerQueue.h"

namespace VYNFramework {

// Timers hash by their expiry into 2^spoke_bits spokes of one tick (2^resolution_bits ms) each;
// a spoke keeps its timers in a ring sorted by time (equal times in scheduling order).
//
// Timer ids are spoke | (counter << spoke_bits), counted per spoke, always above 0: spoke 0 never
// hands out counter 0 and counters stay below 2^(31 - spoke_bits). An id is unique among the
// pending timers, including repeating timers that moved to other spokes.
class TimerWheel : public TimerQueue {
public:
    // `spokes` and `resolution_ms` are rounded to the nearest power of two (spokes 8..4096,
    // resolution 2..2^20 ms); `preallocate` nodes are added to the free list.
    TimerWheel(int spokes, int resolution_ms, int preallocate, VYN_Free_List* free_list = nullptr,
               TimeSource now = TimeValue::now);
    ~TimerWheel() override;

    int32_t insert_timer(VYNTimerTask* task, void* arg, const TimeValue& delay,
                         const TimeValue& interval) override;
    int cancel_timer(int32_t id, void** arg_out, int flag) override;
    bool is_empty() const override { return m_count == 0; }
    TimeValue earliest() const override;

    int spoke_count() const { return m_spoke_count; }
    int spoke_bits() const { return m_spoke_bits; }
    const TimeValue& tick() const { return m_tick; }

    // The exponent of the power of two nearest to n within [min, max] (ties go up).
    static int nearest_bits(uint32_t n, int min, int max);

protected:
    VYN_Timer_Node_T* pop_first() override;
    void reinsert(VYN_Timer_Node_T* node) override;
    void release_node(VYN_Timer_Node_T* node) override;
    int count() const override { return m_count; }

private:
    struct Spoke {
        VYN_Timer_Node_T root;  // ring head: prev/next point to itself when empty
        uint32_t next_counter;  // next counter to hand out
        uint32_t hint;          // smallest counter above the last search known in use; 0 none
        uint32_t homed;         // pending timers whose id names this spoke, wherever linked
    };

    int spoke_of(const TimeValue& time) const;
    int home_of(int32_t id) const { return id & (m_spoke_count - 1); }
    int32_t id_of(int spoke, uint32_t counter) const;
    int32_t make_timer_id(int spoke);
    VYN_Timer_Node_T* first_node() const;
    void link_node(VYN_Timer_Node_T* node, int spoke);
    void unlink_node(VYN_Timer_Node_T* node);
    void update_earliest(const TimeValue& last);
    VYN_Timer_Node_T* find_node(int32_t id) const;

    // Searches over every timer whose id names `spoke`, wherever it is linked (id reuse only).
    bool counter_in_use(int spoke, uint32_t counter) const;
    uint32_t smallest_counter_above(int spoke, uint32_t counter) const;
    template <class Visit>
    void for_each_homed(int spoke, Visit visit) const;

    std::vector<Spoke> m_spokes;
    int m_spoke_count;
    int m_spoke_bits;
    int m_resolution_bits;
    uint32_t m_counter_limit;  // counters stay below it, so ids stay positive
    int m_earliest_spoke = 0;
    TimeValue m_tick;
    int m_count = 0;   // timers linked
    int m_strays = 0;  // linked timers outside the spoke their id names
};

}  // namespace VYNFramework
