// VYNP codec: ns per message and heap use of decode, encode and get_key.
// Allocations are counted by replacing the global operator new; "allocs" and "bytes" are per
// message. Decoding should allocate nothing but list elements (one per repeated peer info; the
// received resources' bytes and index, kept by a reused message).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "tests/VynpFill.h"  // overlay/tests

namespace {

// Atomic because operator new may run on any thread. Relaxed order is enough, since the counters
// are read as plain totals and guard no other data.
std::atomic<size_t> g_allocations{0};
std::atomic<size_t> g_allocated_bytes{0};

void* counted_alloc(size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    g_allocated_bytes.fetch_add(size, std::memory_order_relaxed);
    // malloc(0) may return null, which would be taken for exhausted memory here, so a request for
    // 0 bytes asks for 1. The counter still adds the 0 that was asked for.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(size_t size) {
    return counted_alloc(size);
}
void* operator new[](size_t size) {
    return counted_alloc(size);
}
// Replaced together with operator new: the memory now comes from malloc, so each form of delete
// has to hand it to free.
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

using namespace vynp_test;

// Heap use over a benchmark's loop, reported per message.
class HeapMeter {
public:
    // The counters' values at construction are the baseline. Build the meter after the message and
    // datagram are ready and right before the loop, or their setup is charged to the measured
    // calls.
    HeapMeter() : m_allocations(g_allocations.load()), m_bytes(g_allocated_bytes.load()) {}
    // Call it right after the loop. kAvgIterations divides the growth by the iteration count:
    // 3,000 allocations over 1,000 iterations are reported as 3.
    void report(benchmark::State& state) const {
        state.counters["allocs"] = benchmark::Counter(double(g_allocations.load() - m_allocations),
                                                      benchmark::Counter::kAvgIterations);
        state.counters["bytes"] = benchmark::Counter(double(g_allocated_bytes.load() - m_bytes),
                                                     benchmark::Counter::kAvgIterations);
    }

private:
    size_t m_allocations;
    size_t m_bytes;
};

peerinfo local_peer(const std::string& name) {
    peerinfo p = make_peer(name, 'L');
    add_address(p.addresses, address("203.0.113.7", 40000, 1, 1));
    set_bytes(p.session, std::string(40, 's'));
    return p;
}

// Turns a request from make_request into a 200 answer in place. Fields not set here keep what the
// request had, and the id's length must match the 20 bytes filled.
void as_response(VYNPMessage& m, uint8_t method) {
    m.method = method;
    m.msg_class = CLASS_RESPONSE;
    m.status = 200;
    std::memset(m.responder_id, 0x22, 20);
    m.responder_id_length = 20;
}

// Encodes into 64 KB (1 << 16 = 65,536 bytes) and cuts the vector to the length encode returned. A
// negative length aborts the program, because a decode benchmark without a valid datagram would
// measure nothing.
std::vector<unsigned char> wire(VYNPMessage& m) {
    std::vector<unsigned char> out(1 << 16);
    const int n = m.encode(out.data(), int(out.size()));
    if (n < 0) std::abort();
    out.resize(size_t(n));
    return out;
}

// The super node's 200 answer to a Keep-alive: its peer info.
std::vector<unsigned char> keep_alive_response() {
    VYNPMessage m = make_request(METHOD_KEEP_ALIVE, 1001);
    as_response(m, METHOD_KEEP_ALIVE);
    m.peer_info = local_peer("sn-01");
    return wire(m);
}

// A LookupObject answer carrying 15 values, each with its owner, and the response flags.
std::vector<unsigned char> lookup_response() {
    VYNPMessage m = make_request(METHOD_LOOKUP_OBJECT, 1002);
    as_response(m, METHOD_LOOKUP_OBJECT);
    m.peer_info = local_peer("sn-01");
    for (int i = 0; i < 15; ++i) {
        char name[16];
        // Gives user0000 to user0014: 8 characters and the terminator, within the 16 bytes.
        std::snprintf(name, sizeof name, "user%04d", i);
        resourceobject o = make_resource(name);
        o.owner = make_peer(name, 'o');
        o.sub14.present = true;
        o.sub14.value = 60;
        set_text(o.sub25,
                 "{\"ip\":\"198.51.100.20\",\"port\":5060,\"type\":\"sip\",\"expires\":60}");
        m.resources.push_back(o);
    }
    m.attr39.present = true;
    m.attr39.last_response = 1;
    m.attr38.present = true;
    m.attr38.value = 1002;
    return wire(m);
}

// Decodes one datagram over and over into the same message. The message is built before the meter
// starts and only reset between rounds, so storage it keeps is paid for once and averages out
// towards zero over many iterations.
void decode_bench(benchmark::State& state, const std::vector<unsigned char>& datagram) {
    VYNPMessage m;
    HeapMeter heap;
    for (auto _ : state) {
        m.reset();
        benchmark::DoNotOptimize(m.decode(datagram.data(), int(datagram.size())));
    }
    heap.report(state);
    state.counters["datagram"] = double(datagram.size());
    // The library divides this total by the elapsed time to give bytes per second; 1,000
    // iterations of a 500-byte datagram count as 500,000 bytes.
    state.SetBytesProcessed(int64_t(state.iterations() * datagram.size()));
}

void BM_DecodeKeepAliveResponse(benchmark::State& state) {
    decode_bench(state, keep_alive_response());
}
BENCHMARK(BM_DecodeKeepAliveResponse);

void BM_DecodeLookupResponse15(benchmark::State& state) {
    decode_bench(state, lookup_response());
}
BENCHMARK(BM_DecodeLookupResponse15);

// As the router decodes: into a new message for each datagram (the message itself is on the
// stack here; the router allocates it, 14.7 KB, which "bytes" leaves out).
void BM_DecodeLookupResponse15Fresh(benchmark::State& state) {
    // Encoded before the meter starts, so the allocations of building the answer stay out of the
    // result.
    const std::vector<unsigned char> datagram = lookup_response();
    HeapMeter heap;
    for (auto _ : state) {
        // Constructed and destroyed inside the loop, unlike in decode_bench: no storage survives a
        // round, so list and buffer growth is counted on each one, and the destructor's time is
        // included.
        VYNPMessage m;
        m.reset();
        benchmark::DoNotOptimize(m.decode(datagram.data(), int(datagram.size())));
        benchmark::ClobberMemory();
    }
    heap.report(state);
    state.counters["datagram"] = double(datagram.size());
}
BENCHMARK(BM_DecodeLookupResponse15Fresh);

// Encodes the caller's finished message repeatedly into a stack buffer, so the heap figures show
// what encode itself allocates. A benchmark that uses it must keep its message within 2,048 bytes.
void encode_bench(benchmark::State& state, VYNPMessage& m) {
    unsigned char buffer[2048];
    HeapMeter heap;
    int length = 0;
    for (auto _ : state) {
        length = m.encode(buffer, sizeof buffer);
        benchmark::DoNotOptimize(buffer);
    }
    heap.report(state);
    // Checked once after the loop to keep the branch out of the timing. The same message is
    // encoded in each round, so the last length speaks for the others.
    if (length < 0) state.SkipWithError("encode failed");
    state.counters["datagram"] = length;
}

void BM_EncodeJoinRequest(benchmark::State& state) {
    VYNPMessage m = make_request(METHOD_JOIN);
    m.peer_info = local_peer("alice");
    m.attr36.present = true;
    encode_bench(state, m);
}
BENCHMARK(BM_EncodeJoinRequest);

void BM_EncodeKeepAliveRequest(benchmark::State& state) {
    VYNPMessage m = make_request(METHOD_KEEP_ALIVE);
    m.peer_info = local_peer("alice");
    encode_bench(state, m);
}
BENCHMARK(BM_EncodeKeepAliveRequest);

void BM_EncodeLookupRequest(benchmark::State& state) {
    VYNPMessage m = make_request(METHOD_LOOKUP_OBJECT);
    m.peer_info = local_peer("alice");
    m.attr12.present = true;
    m.attr12.b0 = 4;
    set_bytes(m.attr12.resource_id, std::string(20, 'h'));
    set_text(m.attr12.name, "bob");
    encode_bench(state, m);
}
BENCHMARK(BM_EncodeLookupRequest);

void BM_EncodePublishRequest(benchmark::State& state) {
    VYNPMessage m = make_request(METHOD_PUBLISH_OBJECT);
    m.peer_info = local_peer("alice");
    resourceobject o = make_resource("alice");
    // A 300-byte value stands for the payload of a publication; a larger one has to leave room for
    // the peer info in encode_bench's 2,048-byte buffer.
    set_text(o.sub25, std::string(300, 'v'));
    m.resources.push_back(o);
    encode_bench(state, m);
}
BENCHMARK(BM_EncodePublishRequest);

void BM_GetKey(benchmark::State& state) {
    VYNPMessage m = make_request(METHOD_LOOKUP_OBJECT, 123456789);
    HeapMeter heap;
    // The request exists before the meter starts, so the counters show get_key's own allocations.
    // DoNotOptimize uses the result, which keeps the compiler from dropping the call.
    for (auto _ : state) benchmark::DoNotOptimize(m.get_key());
    heap.report(state);
}
BENCHMARK(BM_GetKey);

}  // namespace
