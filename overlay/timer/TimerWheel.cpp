/*
 * Stores pending timers in rings hashed by expiry time and remembers which ring holds the earliest
 * one. Inserting draws an id from the target spoke, takes a node from the free list and links it
 * in time order; popping or cancelling unlinks it and, if it was the earliest, looks for the next.
 * An id names the spoke it was drawn from, so a repeating timer relinked elsewhere becomes a
 * stray, and m_strays tells lookups whether they must go beyond the home spoke.
 */
#include "timer/TimerWheel.h"

#include <cstdlib>

#include "comlib/ScopedLock.h"

namespace VYNFramework {

TimerWheel::TimerWheel(int spokes, int resolution_ms, int preallocate, VYN_Free_List* free_list,
                       TimeSource now)
    : TimerQueue(free_list, std::move(now)),
      m_spoke_bits(nearest_bits(static_cast<uint32_t>(spokes), 3, 12)),
      m_resolution_bits(nearest_bits(static_cast<uint32_t>(resolution_ms), 1, 20)) {
    m_spoke_count = 1 << m_spoke_bits;
    m_counter_limit = (1u << (31 - m_spoke_bits)) - 1;
    m_tick = TimeValue::from_msec(int64_t{1} << m_resolution_bits);
    // The call takes a target total, so 20 nodes already in the list and a preallocate of 50 ask
    // for 70.
    m_free_list->set_node_count(m_free_list->node_count() + preallocate);
    m_spokes.resize(static_cast<size_t>(m_spoke_count));
    for (Spoke& s : m_spokes) {
        // Empty rings point at their own root inside the vector, so m_spokes must not be resized
        // after this loop.
        s.root.prev = s.root.next = &s.root;
        s.next_counter = 0;
        s.hint = 0;
        s.homed = 0;
    }
    m_spokes[0].next_counter = 1;  // id 0 is never handed out
}

TimerWheel::~TimerWheel() {
    for (Spoke& s : m_spokes) {
        // Nodes go back here because the base destructor, which runs next, deletes the free list.
        while (s.root.next != &s.root) {
            VYN_Timer_Node_T* node = s.root.next;
            unlink_node(node);
            m_free_list->put_node(node);
        }
    }
}

int TimerWheel::nearest_bits(uint32_t n, int min, int max) {
    if (n > (1u << max) - 1) return max;
    int i = 1;
    while (i < 32 && (n >> i) != 0) ++i;
    if (i <= min) return min;
    // Here i is the bit length of n, so n lies from 2^(i-1) up to 2^i and the nearer end wins: 100
    // is 36 above 64 but 28 below 128, giving 7.
    const int64_t below = std::abs(static_cast<int64_t>(1u << (i - 1)) - n);
    const int64_t above = static_cast<int64_t>(1u << i) - n;
    return below < above ? i - 1 : i;
}

// With 64 ms ticks and 8 spokes, 1000 ms gives 1000 >> 6 = 15, and 15 & 7 = spoke 7. At most 20 +
// 12 bits are used, so the 32-bit wrap of msec loses none of them.
int TimerWheel::spoke_of(const TimeValue& time) const {
    return static_cast<int>((time.msec() >> m_resolution_bits) &
                            static_cast<uint32_t>(m_spoke_count - 1));
}

// With 3 spoke bits, spoke 5 and counter 3 give 5 | 24 = 29, and 29 & 7 leads back to spoke 5.
int32_t TimerWheel::id_of(int spoke, uint32_t counter) const {
    return static_cast<int32_t>(static_cast<uint32_t>(spoke) | (counter << m_spoke_bits));
}

int32_t TimerWheel::insert_timer(VYNTimerTask* task, void* arg, const TimeValue& delay,
                                 const TimeValue& interval) {
    if (task == nullptr) return -1;
    const TimeValue expiry = m_now() + delay;
    const int spoke = spoke_of(expiry);
    const int32_t id = make_timer_id(spoke);
    if (id < 0) return -1;
    VYN_Timer_Node_T* node = take_node();
    if (node == nullptr) return -1;
    node->task = task;
    node->arg = arg;
    node->time = expiry;
    node->interval = interval;
    node->timer_id = id;
    ++m_spokes[static_cast<size_t>(spoke)].homed;
    link_node(node, spoke);
    return id;
}

// Counters rise to the limit, then start over. The hint marks where the known free run ends: if 5
// and 9 are in use when spoke 1 starts over, the search finds 0 and sets the hint to 5, then 1 to
// 4 go out without a search, and at 5 a new search finds 6 and sets the hint to 9.
int32_t TimerWheel::make_timer_id(int spoke) {
    Spoke& s = m_spokes[static_cast<size_t>(spoke)];
    const uint32_t first = spoke == 0 ? 1 : 0;
    const bool empty = s.homed == 0;
    if (empty) s.hint = 0;
    uint32_t start = s.next_counter;
    if (start >= m_counter_limit) {
        if (empty) {
            s.next_counter = first + 1;
            return id_of(spoke, first);
        }
        start = first;
    } else if (s.hint == 0 || start < s.hint) {
        s.next_counter = start + 1;
        return id_of(spoke, start);
    }
    for (uint32_t k = start; k < m_counter_limit; ++k) {
        if (counter_in_use(spoke, k)) continue;
        s.next_counter = k + 1;
        s.hint = smallest_counter_above(spoke, k);
        return id_of(spoke, k);
    }
    return -1;
}

template <class Visit>
void TimerWheel::for_each_homed(int spoke, Visit visit) const {
    auto walk = [&](int on) {
        const VYN_Timer_Node_T* root = &m_spokes[static_cast<size_t>(on)].root;
        for (const VYN_Timer_Node_T* n = root->next; n != root; n = n->next)
            if (home_of(n->timer_id) == spoke) visit(*n);
    };
    walk(spoke);
    if (m_strays > 0)
        for (int on = 0; on < m_spoke_count; ++on)
            if (on != spoke) walk(on);
    if (m_running != nullptr && home_of(m_running->timer_id) == spoke) visit(*m_running);
}

bool TimerWheel::counter_in_use(int spoke, uint32_t counter) const {
    const int32_t id = id_of(spoke, counter);
    bool used = false;
    for_each_homed(spoke, [&](const VYN_Timer_Node_T& n) { used = used || n.timer_id == id; });
    return used;
}

uint32_t TimerWheel::smallest_counter_above(int spoke, uint32_t counter) const {
    uint32_t smallest = 0;
    for_each_homed(spoke, [&](const VYN_Timer_Node_T& n) {
        const uint32_t c = static_cast<uint32_t>(n.timer_id) >> m_spoke_bits;
        if (c > counter && (smallest == 0 || c < smallest)) smallest = c;
    });
    return smallest;
}

VYN_Timer_Node_T* TimerWheel::first_node() const {
    const VYN_Timer_Node_T* root = &m_spokes[static_cast<size_t>(m_earliest_spoke)].root;
    return root->next == root ? nullptr : root->next;
}

TimeValue TimerWheel::earliest() const {
    const VYN_Timer_Node_T* first = first_node();
    return first == nullptr ? TimeValue() : first->time;
}

void TimerWheel::link_node(VYN_Timer_Node_T* node, int spoke) {
    // This must come before linking, while earliest() still describes the other timers. With no
    // timers linked, m_earliest_spoke may be left over from a removed one, so it is set regardless
    // of time.
    if (m_count == 0 || node->time < earliest()) m_earliest_spoke = spoke;
    ++m_count;
    if (home_of(node->timer_id) != spoke) ++m_strays;
    VYN_Timer_Node_T* root = &m_spokes[static_cast<size_t>(spoke)].root;
    VYN_Timer_Node_T* after = root->prev;
    while (after != root && after->time > node->time) after = after->prev;
    node->prev = after;
    node->next = after->next;
    after->next->prev = node;
    after->next = node;
}

void TimerWheel::unlink_node(VYN_Timer_Node_T* node) {
    node->prev->next = node->next;
    node->next->prev = node->prev;
    node->prev = node->next = nullptr;
    --m_count;
    // The spoke is worked out from the time again, so a node's time must not change while it is
    // linked.
    if (home_of(node->timer_id) != spoke_of(node->time)) --m_strays;
}

void TimerWheel::update_earliest(const TimeValue& last) {
    if (m_count == 0) return;
    // Nothing left is due before `last`, and times less than a tick after it fall in this spoke or
    // the next. The walk meets those two in time order, so the first head before `near` is the
    // earliest. Otherwise the heads of all spokes are compared, since a later timer may sit in any
    // of them.
    const TimeValue near = last + m_tick;
    int best = -1;
    TimeValue best_time;
    for (int i = 0, s = m_earliest_spoke; i < m_spoke_count;
         ++i, s = (s + 1) & (m_spoke_count - 1)) {
        const VYN_Timer_Node_T* root = &m_spokes[static_cast<size_t>(s)].root;
        if (root->next == root) continue;
        const TimeValue t = root->next->time;
        if (t < near) {
            m_earliest_spoke = s;
            return;
        }
        if (best < 0 || t < best_time) {
            best = s;
            best_time = t;
        }
    }
    m_earliest_spoke = best;
}

VYN_Timer_Node_T* TimerWheel::pop_first() {
    VYN_Timer_Node_T* node = first_node();
    if (node == nullptr) return nullptr;
    unlink_node(node);
    update_earliest(node->time);
    return node;
}

void TimerWheel::reinsert(VYN_Timer_Node_T* node) {
    link_node(node, spoke_of(node->time));
}

void TimerWheel::release_node(VYN_Timer_Node_T* node) {
    // The id is read first because put_node may delete the node.
    --m_spokes[static_cast<size_t>(home_of(node->timer_id))].homed;
    m_free_list->put_node(node);
}

VYN_Timer_Node_T* TimerWheel::find_node(int32_t id) const {
    if (id < 0) return nullptr;
    const int home = home_of(id);
    for (int i = 0; i < m_spoke_count; ++i) {
        const int s =
            i == 0 ? home : (i <= home ? i - 1 : i);  // home first, then the rest in order
        const VYN_Timer_Node_T* root = &m_spokes[static_cast<size_t>(s)].root;
        for (VYN_Timer_Node_T* n = root->next; n != root; n = n->next)
            if (n->timer_id == id) return n;
        if (i == 0 && m_strays == 0) return nullptr;
    }
    return nullptr;
}

int TimerWheel::cancel_timer(int32_t id, void** arg_out, int /*flag*/) {
    comLib::ScopedLock guard(m_lock);
    VYN_Timer_Node_T* node = find_node(id);
    if (node == nullptr) return 0;
    // Compared before unlinking, which changes the ring's first node; the argument and time are
    // likewise copied before release_node gives the node away.
    const bool was_earliest = node == first_node();
    if (arg_out != nullptr) *arg_out = node->arg;
    const TimeValue time = node->time;
    unlink_node(node);
    release_node(node);
    if (was_earliest) update_earliest(time);
    return 1;
}

}  // namespace VYNFramework
