// Fuzzes a listener's receive path into a running ICE session, in both roles: arbitrary datagrams
// go, as the listener's worker sends them, to component 1's STUN session without authentication
// (low bit of byte 17 set) or to ice_sess_on_rx_pkt. The first input byte picks the role and
// whether the datagram takes the magic and transaction id of the session's last request, so
// answers reach the check handlers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "nat/p2p/pjnath/ice_session.h"
#include "nat/p2p/pjnath/nat_errno.h"
#include "nat/p2p/pjnath/stun_session.h"
#include "pj/init.h"
#include "pj/os.h"
#include "pj/pool.h"
#include "pj/timer.h"

namespace {

// One harness serves the whole process, so sessions, clock and captured requests carry over from
// one input to the next. What an input does can therefore depend on the inputs run before it.
struct IceHarness {
    pj_caching_pool cp{};
    pj_pool_t* pool = nullptr;
    pj_timer_heap_t* heap = nullptr;
    // Read by the timer heap through clock() and moved on only by the entry point, so timers
    // follow the number of inputs run and not real time.
    long long now = 1000000;
    stun_config cfg{};
    ice_sess* agents[2] = {};
    std::vector<uint8_t> last_request[2];
    sockaddr_in peer{};

    static long long clock(void* self) { return static_cast<IceHarness*>(self)->now; }
    static void on_complete(ice_sess*, pj_status_t) {}
    static pj_status_t on_tx(ice_sess* ice, unsigned, const void* pkt, pj_size_t size, const void*,
                             unsigned);

    // The order matters: the pool comes from the caching pool's factory, the heap from that pool,
    // and the STUN configuration takes both the factory and the heap.
    IceHarness() {
        pj_init();
        errno_init();
        pj_caching_pool_init(&cp, 0);
        pool = pj_pool_create(cp.factory, "fuzz", 4096, 4096);
        pj_timer_heap_create(pool, 1000, &heap);
        pj_timer_heap_set_clock(heap, &IceHarness::clock, this);
        stun_config_init(&cfg, cp.factory, 0, nullptr, heap, PJ_FALSE);
        peer.sin_family = AF_INET;
        peer.sin_addr.s_addr = htonl(0x0A000002);
        peer.sin_port = htons(2000);
    }

    // Builds the session for a role on first use and returns the same one afterwards, with its
    // checks already started.
    ice_sess* agent(int role_index) {
        if (agents[role_index] != nullptr) return agents[role_index];
        ice_sess_cb cb{&IceHarness::on_complete, &IceHarness::on_tx};
        ice_sess* ice = nullptr;
        ice_sess_create(&cfg, nullptr, role_index == 0 ? ICE_ROLE_CONTROLLING : ICE_ROLE_CONTROLLED,
                        1, &cb, "ufA", "pwA", &ice);
        ice->user_data = this;
        // One hour, set against a clock that moves by 50 per input.
        ice->timeout_msec = 3600000;
        sockaddr_in host{};
        host.sin_family = AF_INET;
        host.sin_addr.s_addr = htonl(0x0A000001);
        host.sin_port = htons(1000);
        ice_sess_add_cand(ice, 1, ICE_CAND_TYPE_HOST, 65535, "H1", &host, &host, nullptr, 16,
                          nullptr);
        // The remote candidate has the address that the entry point later gives as the source of
        // each datagram, so input appears to come from a known peer.
        ice_sess_cand remote{};
        remote.comp_id = 1;
        remote.prio = 0x7EFFFFFF;
        remote.addr = remote.base_addr = peer;
        std::strcpy(remote.foundation, "R1");
        ice_sess_create_check_list(ice, "ufB", "", 1, &remote);
        ice_sess_start_check(ice);
        agents[role_index] = ice;
        return ice;
    }
};

IceHarness* g_harness = nullptr;

pj_status_t IceHarness::on_tx(ice_sess* ice, unsigned, const void* pkt, pj_size_t size,
                              const void*, unsigned) {
    const auto* p = static_cast<const uint8_t*>(pkt);
    // Bytes 0 to 15 are the magic and transaction id, so the message type sits at 16 and 17. Both
    // class bits are clear only in a request: type 0x0001 is kept, while 0x0101 (success response)
    // and 0x0011 (indication) are passed over.
    if (size >= 20 && (p[16] & 0x01) == 0 && (p[17] & 0x10) == 0) {
        const int idx = g_harness->agents[0] == ice ? 0 : 1;
        g_harness->last_request[idx].assign(p, p + size);
    }
    // Nothing is sent, but the session is told that it was.
    return PJ_SUCCESS;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Assigned before agent() can start any checks, because on_tx reaches the harness through this
    // pointer.
    if (g_harness == nullptr) g_harness = new IceHarness;
    // One selector byte and at least one datagram byte are needed.
    if (size < 2) return 0;
    const int role_index = data[0] & 1;
    ice_sess* ice = g_harness->agent(role_index);
    std::vector<uint8_t> datagram(data + 1, data + size);
    const std::vector<uint8_t>& last = g_harness->last_request[role_index];
    // A first byte of 3 means the controlled role with the header copied. Until a request has been
    // captured, last is empty and the datagram stays as it came.
    if ((data[0] & 2) && datagram.size() >= 16 && last.size() >= 16)
        std::memcpy(datagram.data(), last.data(), 16);
    const sockaddr_in& peer = g_harness->peer;
    pj_mutex_lock(ice->mutex);
    // The check has to come first: a datagram may be a single byte long, and byte 17 is read only
    // once the check has accepted it.
    if (stun_msg_check(datagram.data(), datagram.size(), STUN_IS_DATAGRAM) == PJ_SUCCESS &&
        (datagram[17] & 0x01))
        stun_session_on_rx_pkt(ice->comp[0].stun_sess, datagram.data(), datagram.size(),
                               STUN_IS_DATAGRAM | STUN_NO_AUTHENTICATE, nullptr, &peer,
                               sizeof peer, nullptr);
    else
        ice_sess_on_rx_pkt(ice, 1, datagram.data(), datagram.size(), &peer, sizeof peer);
    pj_mutex_unlock(ice->mutex);
    // Runs after the mutex is released. Timers that the step of 50 makes due fire here, after the
    // datagram has been handled.
    g_harness->now += 50;
    pj_timer_heap_poll(g_harness->heap, nullptr);
    return 0;
}
