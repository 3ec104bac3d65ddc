// pellam's per-server client: classifying a received datagram (the one-datagram check, then
// client_decode_packet) in ns and heap allocations per call, a request-response round between two
// sessions in memory, and one keep-alive pass (OnTimer) over 1,000 clients.
// Allocations are counted by wrapping malloc (-Wl,--wrap=malloc) for the statically linked
// library code. The anchor, libre's decoder on same-size RFC 5389 messages, is bench_libre_stun.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "nat/p2p/pjnath/nat_errno.h"
#include "nat/p2p/pjnath/stun_msg.h"
#include "nat/p2p/pjnath/stun_session.h"
#include "nat/p2p/stun/nat_client.h"
#include "nat/p2p/stun/pellam_clock.h"
#include "nat/p2p/stun/pellam_os.h"
#include "nat/p2p/stun/stimanager.h"
#include "pj/init.h"
#include "pj/pool.h"
#include "pj/timer.h"

namespace {
// Feeds ready-made datagrams to one client, passes packets by hand between two sessions, and times
// a timer pass over many clients. Messages are built in a shared pool and encoded to plain bytes
// before any loop starts, so their construction stays out of the timing. The counter declared here
// only rises; the two benchmarks that report allocs read it after their setup and again after the
// loop, and divide the difference by the iteration count.
std::atomic<size_t> g_mallocs{0};
}

extern "C" void* __real_malloc(size_t size);
// The linker sends references to malloc in the linked objects here, while calls made inside shared
// libraries keep their own malloc and are not counted. Relaxed order is enough because no other
// data is published through the counter.
extern "C" void* __wrap_malloc(size_t size) {
    g_mallocs.fetch_add(1, std::memory_order_relaxed);
    return __real_malloc(size);
}

namespace {

// The library is initialised first, then the caching pool, because pj_pool_create needs the
// factory that pj_caching_pool_init sets up.
struct Engine {
    Engine() {
        pj_init();
        errno_init();
        pj_caching_pool_init(&cp, 0);
        pool = pj_pool_create(cp.factory, "bench", 8192, 8192);
    }
    pj_caching_pool cp{};
    pj_pool_t* pool = nullptr;
};

// Built on the first call and never deleted, so the messages and timer heaps taken from its pool
// stay valid until the process exits.
Engine& engine() {
    static Engine* e = new Engine;
    return *e;
}

std::vector<uint8_t> encode(stun_message* msg) {
    // 2048 bytes hold the largest message made here, one with 1,200 bytes of data plus its
    // headers; the vector is then cut to the length the encoder reports.
    std::vector<uint8_t> out(2048);
    pj_size_t len = 0;
    stun_msg_encode(msg, out.data(), out.size(), 0, nullptr, &len);
    out.resize(len);
    return out;
}

// Takes address and port in host order: 0x7F000001 ends up in memory as the bytes 7F 00 00 01.
sockaddr_in addr(uint32_t ip, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(ip);
    a.sin_port = htons(port);
    return a;
}

std::vector<uint8_t> data_indication(size_t payload) {
    stun_message* msg = nullptr;
    stun_msg_create(engine().pool, STUN_DATA_INDICATION, STUN_MAGIC, nullptr, &msg);
    sockaddr_in peer = addr(0xCB007105, 7078);
    stun_msg_add_sockaddr_attr(engine().pool, msg, STUN_ATTR_REMOTE_ADDR, PJ_TRUE, &peer,
                               sizeof peer);
    // Stays in scope until encode() has run, so the bytes are there whether or not the attribute
    // refers to them.
    std::vector<uint8_t> data(payload, 0x5A);
    stun_msg_add_binary_attr(engine().pool, msg, STUN_ATTR_DATA, data.data(),
                             static_cast<unsigned>(data.size()));
    return encode(msg);
}

std::vector<uint8_t> allocate_success() {
    stun_message* msg = nullptr;
    stun_msg_create(engine().pool, STUN_ALLOCATE_RESPONSE, STUN_MAGIC, nullptr, &msg);
    sockaddr_in mapped = addr(0xC6336407, 40000), relay = addr(0xC6336408, 5000);
    stun_msg_add_sockaddr_attr(engine().pool, msg, STUN_ATTR_MAPPED_ADDR, PJ_TRUE, &mapped,
                               sizeof mapped);
    stun_msg_add_sockaddr_attr(engine().pool, msg, STUN_ATTR_RELAY_ADDR, PJ_TRUE, &relay,
                               sizeof relay);
    stun_msg_add_uint_attr(engine().pool, msg, STUN_ATTR_LIFETIME, 600);
    return encode(msg);
}

std::vector<uint8_t> rtp_packet() {
    std::vector<uint8_t> p(172, 0xAB);
    // The top two bits of 0x80 are 10, the RTP version, whereas an RFC 5389 message starts with
    // two zero bits.
    p[0] = 0x80;
    p[1] = 0x60;
    return p;
}

void BM_Classify(benchmark::State& state, std::vector<uint8_t> datagram) {
    // rtp_packet() does not touch the shared engine, so without this call the library would not
    // yet be initialised if that case ran alone.
    engine();
    stimanager client;
    client.SetServer("127.0.0.1", 3478, 0, "127.0.0.1");
    client.StartWithoutSocket(3478, 0);
    std::vector<uint8_t> out(datagram.size());
    // Read after the client and the output buffer exist, so their allocations are left out.
    const size_t before = g_mallocs.load();
    for (auto _ : state) {
        // Passed by pointer, so it is set again on each pass; a length written by one call would
        // otherwise become the next call's room.
        pj_size_t room = out.size();
        int klass = client_decode_packet(client.client(), datagram.data(), datagram.size(),
                                         out.data(), &room);
        benchmark::DoNotOptimize(klass);
    }
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(g_mallocs.load() - before),
                                                  benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(BM_Classify, non_stun_172B, rtp_packet());
BENCHMARK_CAPTURE(BM_Classify, data_indication_160B, data_indication(160));
BENCHMARK_CAPTURE(BM_Classify, data_indication_1200B, data_indication(1200));
BENCHMARK_CAPTURE(BM_Classify, allocate_success, allocate_success());

// Two sessions wired through on_send_msg: the packet in flight is handed over by the loop.
struct Pair {
    // Time for both sessions is the clock field, which moves only when the benchmark adds to it.
    static long long now(void* self) { return static_cast<Pair*>(self)->clock; }
    // Keeps just the latest packet: each send overwrites wire, so the caller must take a packet
    // out before anything else is sent.
    static pj_status_t send(stun_session* sess, const void* pkt, pj_size_t len, const void*,
                            unsigned, void*) {
        auto* p = static_cast<Pair*>(stun_session_get_user_data(sess));
        p->wire.assign(static_cast<const uint8_t*>(pkt), static_cast<const uint8_t*>(pkt) + len);
        return PJ_SUCCESS;
    }
    // Runs inside stun_session_on_rx_pkt on the server and reports the request's source as the
    // mapped address. Its response goes out through send(), so it is in wire when that call
    // returns.
    static pj_status_t answer(stun_session* sess, const pj_uint8_t*, unsigned,
                              const stun_message* msg, const void* src, unsigned src_len, void*) {
        stun_tx_data* tdata = nullptr;
        stun_session_create_res(sess, msg, 0, nullptr, &tdata);
        stun_msg_add_sockaddr_attr(tdata->pool, tdata->msg, STUN_ATTR_MAPPED_ADDR, PJ_TRUE, src,
                                   src_len);
        return stun_session_send_msg(sess, PJ_FALSE, src, src_len, tdata, 2000, nullptr);
    }
    Pair() {
        pj_timer_heap_create(engine().pool, 4096, &heap);
        pj_timer_heap_set_clock(heap, &Pair::now, this);
        stun_config_init(&cfg, engine().cp.factory, 0, nullptr, heap, PJ_FALSE);
        stun_session_cb cb{};
        cb.on_send_msg = &Pair::send;
        stun_session_create(&cfg, nullptr, &cb, PJ_FALSE, &client);
        // Set after the client was created, so only the server is given a request handler.
        cb.on_rx_request = &Pair::answer;
        stun_session_create(&cfg, nullptr, &cb, PJ_FALSE, &server);
        // send() finds its Pair through this pointer, so it must be set before either session
        // sends.
        stun_session_set_user_data(client, this);
        stun_session_set_user_data(server, this);
    }
    // The sessions were configured with the heap, so they go before it.
    ~Pair() {
        stun_session_destroy(client);
        stun_session_destroy(server);
        pj_timer_heap_destroy(heap);
    }
    long long clock = 0;
    pj_timer_heap_t* heap = nullptr;
    stun_config cfg{};
    stun_session* client = nullptr;
    stun_session* server = nullptr;
    std::vector<uint8_t> wire;
};

void BM_RequestResponseRound(benchmark::State& state) {
    Pair pair;
    sockaddr_in a = addr(0x7F000001, 4000), b = addr(0x7F000001, 3478);
    const size_t before = g_mallocs.load();
    for (auto _ : state) {
        stun_tx_data* tdata = nullptr;
        stun_session_create_req(pair.client, STUN_BINDING_REQUEST, STUN_MAGIC, nullptr, &tdata);
        stun_session_send_msg(pair.client, PJ_FALSE, &b, sizeof b, tdata, 2000, nullptr);
        // A copy is needed because the server's answer overwrites pair.wire while the request is
        // still being handled.
        std::vector<uint8_t> request = pair.wire;
        stun_session_on_rx_pkt(pair.server, request.data(), request.size(), STUN_IS_DATAGRAM,
                               nullptr, &a, sizeof a, nullptr);
        std::vector<uint8_t> response = pair.wire;
        stun_session_on_rx_pkt(pair.client, response.data(), response.size(), STUN_IS_DATAGRAM,
                               nullptr, &b, sizeof b, nullptr);
        pair.clock += STUN_TSX_DESTROY_MSEC;  // the finished transaction goes
        // Fires the timers that the clock step made due, so finished transactions do not pile up
        // from round to round.
        pj_timer_heap_poll(pair.heap, nullptr);
    }
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(g_mallocs.load() - before),
                                                  benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RequestResponseRound);

// 1,000 kept clients of one socket whose server does not answer; after the first pass every client
// has an Allocate in flight and OnTimer polls its timers and checks the keep-alive time.
void BM_OnTimerPass(benchmark::State& state) {
    engine();
    int sock = pellam_socket_open(0);
    // Nothing reads this socket; it only gives the clients a real port that stays silent.
    int sink = pellam_socket_open(0);
    sockaddr_in sink_addr{};
    pellam_socket_local_address(sink, &sink_addr);
    std::vector<std::unique_ptr<stimanager>> clients;
    for (int i = 0; i < 1000; ++i) {
        auto c = std::make_unique<stimanager>();
        c->SetServer("127.0.0.1", ntohs(sink_addr.sin_port), 0, "127.0.0.1");
        c->Start(sock, nullptr, ntohs(sink_addr.sin_port), 0);
        c->OnTimer();
        clients.push_back(std::move(c));
    }
    // One iteration is 1,000 calls, so a pass shown as 50 us means 50 ns per client.
    for (auto _ : state)
        for (auto& c : clients) c->OnTimer();
    // The clients were started on sock, so they are destroyed before it is closed.
    clients.clear();
    close(sock);
    close(sink);
}
BENCHMARK(BM_OnTimerPass)->Unit(benchmark::kMicrosecond);

}  // namespace
