// pellam's ICE side and manager: check rounds per second between two ICE sessions in memory (a
// signed, fingerprinted request, its response and the valid-list update), memory per ICE session
// and per kept client with its ICE session (malloc'd bytes, pools included), ParseStunPacket for
// an RTP-sized non-STUN datagram and Data indications, and the time from RunICEConnectivityTest
// to both callbacks on loopback (median and p99 over 30 runs).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "nat/p2p/pjnath/ice_session.h"
#include "nat/p2p/pjnath/nat_errno.h"
#include "nat/p2p/pjnath/stun_msg.h"
#include "nat/p2p/stun/fdmanager.h"
#include "nat/p2p/stun/pellam_process.h"
#include "nat/p2p/stun/stimanager.h"
#include "pj/init.h"
#include "pj/os.h"
#include "pj/pool.h"
#include "pj/timer.h"

namespace {
// Runs ICE checks between two in-memory sessions on a hand-moved clock, adds up the memory
// requested while clients are built, and drives the manager on real sockets for parsing and for
// whole connectivity tests. The counter is fed by malloc and by operator new and is never lowered
// on free, so the difference of two readings is the bytes requested in between, even those already
// released. Both manager benchmarks call Initialize before their work and DeInitialize after it.
std::atomic<size_t> g_bytes{0};
}

extern "C" void* __real_malloc(size_t size);
extern "C" void* __wrap_malloc(size_t size) {
    // Adds the size asked for, without the allocator's own rounding or bookkeeping.
    g_bytes.fetch_add(size, std::memory_order_relaxed);
    return __real_malloc(size);
}
namespace {
// Counted here, then taken from the real malloc so that the wrapper does not count it again.
void* counted_new(size_t size) {
    g_bytes.fetch_add(size, std::memory_order_relaxed);
    // operator new must return a non-null pointer even for size 0, while malloc(0) may return
    // null, which would be taken here for exhausted memory.
    if (void* p = __real_malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace

// Replacing the global operator also catches C++ allocations, such as vector storage, when the
// runtime's own version sits in a shared library that the malloc wrapper does not reach.
void* operator new(size_t size) {
    return counted_new(size);
}
void* operator new[](size_t size) {
    return counted_new(size);
}
// Every form of delete ends in free because both forms of new take their memory from malloc.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}

namespace {

sockaddr_in ipv4(uint32_t ip, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(ip);
    a.sin_port = htons(port);
    return a;
}

// Session 0 is controlling and session 1 controlled. tx() queues what either one sends, and
// deliver() hands the queue over on the calling thread, so nothing moves until the benchmark asks
// for it.
struct IcePair {
    struct Wire {
        int from;
        std::vector<uint8_t> bytes;
    };
    // tx() finds the pair through this pointer, so only one IcePair can be in use at a time.
    static IcePair* self;
    static long long now(void* p) { return static_cast<IcePair*>(p)->clock; }
    static void done(ice_sess*, pj_status_t) {}
    static pj_status_t tx(ice_sess* ice, unsigned, const void* pkt, pj_size_t size, const void*,
                          unsigned) {
        const auto* b = static_cast<const uint8_t*>(pkt);
        // The bytes are copied because the packet is delivered only after this callback has
        // returned.
        self->wire.push_back({ice == self->ice[0] ? 0 : 1, {b, b + size}});
        return PJ_SUCCESS;
    }
    IcePair() {
        self = this;
        pj_init();
        errno_init();
        pj_caching_pool_init(&cp, 0);
        pool = pj_pool_create(cp.factory, "bench", 4096, 4096);
        pj_timer_heap_create(pool, 4096, &heap);
        pj_timer_heap_set_clock(heap, &IcePair::now, this);
        stun_config_init(&cfg, cp.factory, 0, nullptr, heap, PJ_FALSE);
        ice_sess_cb cb{&IcePair::done, &IcePair::tx};
        for (int i = 0; i < 2; ++i) {
            ice_sess_create(&cfg, nullptr, i == 0 ? ICE_ROLE_CONTROLLING : ICE_ROLE_CONTROLLED, 1,
                            &cb, i == 0 ? "ufA" : "ufB", i == 0 ? "pwA" : "pwB", &ice[i]);
            // One hour in milliseconds, or 1,800 rounds of the 2,000 that BM_IceCheckRound adds to
            // the clock.
            ice[i]->timeout_msec = 3600000;
            host[i] = ipv4(0x0A000001 + i, static_cast<uint16_t>(1000 + i));
            ice_sess_add_cand(ice[i], 1, ICE_CAND_TYPE_HOST, 65535, i == 0 ? "H1" : "H2", &host[i],
                              &host[i], nullptr, 16, nullptr);
        }
        // A second loop, because each check list needs the other side's host address and both are
        // known only now. The credentials cross over as well: session 0 is given ufB and pwB.
        for (int i = 0; i < 2; ++i) {
            ice_sess_cand r{};
            r.comp_id = 1;
            // Equals the ICE priority formula for a host candidate of component 1: 126 << 24 |
            // 65535 << 8 | 255.
            r.prio = 0x7EFFFFFF;
            r.addr = r.base_addr = host[1 - i];
            std::strcpy(r.foundation, "R");
            ice_sess_create_check_list(ice[i], i == 0 ? "ufB" : "ufA", i == 0 ? "pwB" : "pwA", 1, &r);
        }
    }
    // Undoes the constructor in reverse: the sessions use the heap, the heap lives in the pool,
    // and the pool comes from the factory.
    ~IcePair() {
        for (ice_sess* s : ice) ice_sess_destroy(s);
        pj_timer_heap_destroy(heap);
        pj_pool_release(pool);
        pj_caching_pool_destroy(&cp);
    }
    // Delivers A's requests to B and B's responses to A; B's own checks are dropped.
    void deliver() {
        // Handling a request makes the receiver queue its response, so the loop runs until the
        // queue is empty and one call carries a check through both directions.
        while (!wire.empty()) {
            Wire w = wire.front();
            wire.pop_front();
            // The low bit of byte 16 tells a response from a request, so a queued packet must have
            // at least 17 bytes.
            const bool response = (w.bytes[16] & 0x01) != 0;
            if (w.from == 1 && !response) continue;
            ice_sess* to = ice[1 - w.from];
            // The session's mutex is held by the caller around ice_sess_on_rx_pkt.
            pj_mutex_lock(to->mutex);
            ice_sess_on_rx_pkt(to, 1, w.bytes.data(), w.bytes.size(), &host[w.from], 16);
            pj_mutex_unlock(to->mutex);
        }
    }
    pj_caching_pool cp{};
    pj_pool_t* pool = nullptr;
    pj_timer_heap_t* heap = nullptr;
    long long clock = 0;
    stun_config cfg{};
    ice_sess* ice[2] = {};
    sockaddr_in host[2] = {};
    std::deque<Wire> wire;
};
IcePair* IcePair::self = nullptr;

void BM_IceCheckRound(benchmark::State& state) {
    IcePair pair;
    for (auto _ : state) {
        // One candidate on each side gives a single pair, so index 0 is checked again in every
        // round.
        ice_perform_check(pair.ice[0], &pair.ice[0]->clist, 0);
        pair.deliver();
        pair.clock += 2000;  // finished transactions go
        // Both sessions share this heap through cfg, so one poll serves both.
        pj_timer_heap_poll(pair.heap, nullptr);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IceCheckRound);

void BM_MemoryPerClient(benchmark::State& state) {
    pj_init();
    errno_init();
    constexpr int kClients = 100;
    for (auto _ : state) {
        // Read before the vector exists, so its growth is counted too: doubling up to 128 pointers
        // of 8 bytes requests 2,040 bytes, about 20 per client.
        const size_t before = g_bytes.load();
        std::vector<std::unique_ptr<stimanager>> clients;
        for (int i = 0; i < kClients; ++i) {
            auto c = std::make_unique<stimanager>();
            c->SetServer("127.0.0.1", 3478, 0, "127.0.0.1");
            c->StartWithoutSocket(3478, 0);
            clients.push_back(std::move(c));
        }
        const size_t per_client = (g_bytes.load() - before) / kClients;
        // Assigned, not summed, so the report shows the last of the three iterations.
        state.counters["bytes_per_client"] = static_cast<double>(per_client);
        state.counters["ice_pool_capacity"] =
            static_cast<double>(pj_pool_get_capacity(clients[0]->client()->ice->pool));
    }
}
BENCHMARK(BM_MemoryPerClient)->Iterations(3)->Unit(benchmark::kMillisecond);

std::vector<uint8_t> data_indication(size_t payload) {
    // A private pool is enough, because the encoded bytes are copied into out before the pool is
    // released.
    pj_caching_pool cp;
    pj_caching_pool_init(&cp, 0);
    pj_pool_t* pool = pj_pool_create(cp.factory, "ind", 4096, 4096);
    stun_message* msg = nullptr;
    stun_msg_create(pool, STUN_DATA_INDICATION, STUN_MAGIC, nullptr, &msg);
    sockaddr_in peer = ipv4(0xCB007105, 7078);
    stun_msg_add_sockaddr_attr(pool, msg, STUN_ATTR_REMOTE_ADDR, PJ_TRUE, &peer, sizeof peer);
    std::vector<uint8_t> data(payload, 0x5A);
    stun_msg_add_binary_attr(pool, msg, STUN_ATTR_DATA, data.data(),
                             static_cast<unsigned>(data.size()));
    std::vector<uint8_t> out(2048);
    pj_size_t len = 0;
    stun_msg_encode(msg, out.data(), out.size(), 0, nullptr, &len);
    out.resize(len);
    pj_pool_release(pool);
    pj_caching_pool_destroy(&cp);
    return out;
}

void BM_ParseStunPacket(benchmark::State& state, std::vector<uint8_t> datagram) {
    fdmanager& m = pellam_manager();
    m.Initialize(0);
    int sock = socket(AF_INET, SOCK_DGRAM, 0);
    StunServerAddr server{};
    std::strcpy(server.ip, "127.0.0.1");
    server.port = 9;
    m.AddMultiKeepAlivePort(sock, &server, 1);
    // Same address and port as the server registered above, so the datagram appears to come from
    // it.
    sockaddr_in from = ipv4(0x7F000001, 9);
    int from_len = sizeof from;
    std::vector<char> buf(datagram.size());
    for (auto _ : state) {
        // The parser gets the buffer and its length as writable, so both are restored on every
        // pass; the copy is part of the measured time.
        std::memcpy(buf.data(), datagram.data(), datagram.size());
        int length = static_cast<int>(buf.size());
        benchmark::DoNotOptimize(m.ParseStunPacket(sock, buf.data(), &length, &from, &from_len, 0));
    }
    m.DelKeepAlivePort(sock);
    m.DeInitialize();
    close(sock);
}
BENCHMARK_CAPTURE(BM_ParseStunPacket, non_stun_172B, std::vector<uint8_t>(172, 0xAB));
BENCHMARK_CAPTURE(BM_ParseStunPacket, data_indication_160B, data_indication(160));
BENCHMARK_CAPTURE(BM_ParseStunPacket, data_indication_1200B, data_indication(1200));

std::mutex g_result_lock;
std::condition_variable g_result_cv;
int g_results = 0;
// Counts every result whatever its arguments say, so a test that reports failure also counts
// towards the two awaited.
void on_result(const char*, uint16_t, const char*, int, int) {
    std::lock_guard<std::mutex> guard(g_result_lock);
    ++g_results;
    g_result_cv.notify_all();
}

// Binding to port 0 lets the kernel choose; getsockname reads the choice, and closing the socket
// frees the port for ListenForICE.
uint16_t free_port() {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = ipv4(0, 0);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

StunCandidate cand(uint16_t port) {
    StunCandidate c{};
    std::strcpy(c.ip, "127.0.0.1");
    c.port = port;
    return c;
}

void BM_IceToBothCallbacks(benchmark::State& state) {
    fdmanager& m = pellam_manager();
    pellam::set_callbacks(&on_result, nullptr);
    m.Initialize(0);
    std::vector<double> times;
    for (auto _ : state) {
        for (int run = 0; run < 30; ++run) {
            const uint16_t p1 = free_port(), p2 = free_port();
            m.ListenForICE(p1, 1, 1);
            m.ListenForICE(p2, 2, 0);
            StunCandidate a = cand(p1), b = cand(p2), relay = cand(9);
            // The first three entries are one end's candidates and the last three the other's, so
            // two is one with its halves swapped.
            const StunCandidate* one[6] = {&a, &a, &relay, &b, &b, &relay};
            const StunCandidate* two[6] = {&b, &b, &relay, &a, &a, &relay};
            {
                // Reset before either test starts, so a callback that comes early is still counted
                // for this run.
                std::lock_guard<std::mutex> guard(g_result_lock);
                g_results = 0;
            }
            const auto start = std::chrono::steady_clock::now();
            m.RunICEConnectivityTest(two, 2, 3000);
            m.RunICEConnectivityTest(one, 1, 3000);
            std::unique_lock<std::mutex> lock(g_result_lock);
            // The predicate is tested before sleeping, so results that arrived before the wait are
            // not missed. A wait that runs out is recorded as well, at about 5,000 ms.
            g_result_cv.wait_for(lock, std::chrono::seconds(5), [] { return g_results >= 2; });
            times.push_back(std::chrono::duration<double, std::milli>(
                                std::chrono::steady_clock::now() - start)
                                .count());
        }
    }
    std::sort(times.begin(), times.end());
    // With 30 sorted times the median is index 15, the 16th smallest, and p99 is index 30 * 99 /
    // 100 = 29, the largest.
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["p99_ms"] = times[times.size() * 99 / 100];
    m.DeInitialize();
}
// The single iteration holds all 30 runs, so the reported time covers the whole set and the two
// counters give the time of one test.
BENCHMARK(BM_IceToBothCallbacks)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
