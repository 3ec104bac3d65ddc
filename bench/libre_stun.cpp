// The anchor of bench_nat_client: libre's STUN decoder on RFC 5389 messages of the same sizes (a
// 172-byte RTP packet, Data indications with 160 and 1200 bytes of DATA, an Allocate success).
// Its own binary, since libre's header names types as pellam's engine does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

extern "C" {
#include <re.h>
}

namespace {

void put16(std::vector<uint8_t>& b, unsigned v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v >> 16);
    put16(b, v & 0xFFFF);
}

// A message of RFC 5389 with the given attributes (type, value) in order.
std::vector<uint8_t> message(unsigned type,
                             const std::vector<std::pair<unsigned, std::vector<uint8_t>>>& attrs) {
    std::vector<uint8_t> body;
    for (const auto& [t, v] : attrs) {
        put16(body, t);
        put16(body, static_cast<unsigned>(v.size()));
        body.insert(body.end(), v.begin(), v.end());
        while (body.size() % 4) body.push_back(0);
    }
    std::vector<uint8_t> m;
    put16(m, type);
    put16(m, static_cast<unsigned>(body.size()));
    put32(m, 0x2112A442);
    for (int i = 0; i < 12; ++i) m.push_back(static_cast<uint8_t>(i + 1));
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

std::vector<uint8_t> xor_address() {
    std::vector<uint8_t> v = {0, 1};
    put16(v, 7078 ^ 0x2112);
    put32(v, 0xCB007105 ^ 0x2112A442);
    return v;
}

std::vector<uint8_t> data_indication(size_t payload) {
    return message(0x0017, {{0x0012, xor_address()}, {0x0013, std::vector<uint8_t>(payload, 0x5A)}});
}

std::vector<uint8_t> allocate_success() {
    std::vector<uint8_t> lifetime;
    put32(lifetime, 600);
    return message(0x0103, {{0x0020, xor_address()}, {0x0016, xor_address()}, {0x000D, lifetime}});
}

std::vector<uint8_t> rtp_packet() {
    std::vector<uint8_t> p(172, 0xAB);
    p[0] = 0x80;
    p[1] = 0x60;
    return p;
}

void BM_LibreDecode(benchmark::State& state, std::vector<uint8_t> datagram) {
    // A decoded message keeps a reference to its buffer, so the buffer is libre's own.
    struct mbuf* mb = mbuf_alloc(datagram.size());
    mbuf_write_mem(mb, datagram.data(), datagram.size());
    for (auto _ : state) {
        mb->pos = 0;
        struct stun_msg* msg = nullptr;
        if (stun_msg_decode(&msg, mb, nullptr) == 0) mem_deref(msg);
        benchmark::DoNotOptimize(msg);
    }
    mem_deref(mb);
}
BENCHMARK_CAPTURE(BM_LibreDecode, non_stun_172B, rtp_packet());
BENCHMARK_CAPTURE(BM_LibreDecode, data_indication_160B, data_indication(160));
BENCHMARK_CAPTURE(BM_LibreDecode, data_indication_1200B, data_indication(1200));
BENCHMARK_CAPTURE(BM_LibreDecode, allocate_success, allocate_success());

}  // namespace
