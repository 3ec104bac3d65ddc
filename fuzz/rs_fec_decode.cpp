// rs_fec_decode on blocks from the network: never reads or writes beyond the buffers the interface
// names (data packets max_len bytes, FEC packets 23 + max_len + 2k), and the vector path gives the
// very result of the column decoder, corrupted blocks included.
//
// Input: the manager's k, m and max_len; a block encoded with it from the input's bytes; then the
// receiver's view: n, the flags, losses and byte changes in any packet (or whole FEC packets taken
// from the input).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "CodingLevel.h"
#include "fennor.h"

namespace {

using Rows = std::vector<std::vector<uint8_t>>;

std::vector<uint8_t*> Pointers(Rows& rows) {
    std::vector<uint8_t*> p;
    for (auto& r : rows) p.push_back(r.data());
    return p;
}

struct Received {
    Rows data;
    Rows fec;
    std::vector<uint8_t> present;
    std::vector<uint16_t> lengths;
    int result = 0;

    void Decode(IRS_FEC_Manager* manager, int k, int n) {
        auto dataPtr = Pointers(data);
        auto fecPtr = Pointers(fec);
        lengths.assign(k, 0);
        rs_fec_decode_param d{};
        d.k = static_cast<uint8_t>(k);
        d.n = static_cast<uint8_t>(n);
        d.present = present.data();
        d.data = dataPtr.data();
        d.fec = fecPtr.data();
        d.lengths = lengths.data();
        result = rs_fec_decode(manager, d);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzedDataProvider in(bytes, size);
    const int managerK = in.ConsumeIntegralInRange(1, 12);
    const int managerM = in.ConsumeIntegralInRange(0, 6);
    const int maxLen = in.ConsumeIntegralInRange(0, 80);
    IRS_FEC_Manager* manager = CreateRSFEC();
    if (rs_fec_init(manager, managerK, managerM, maxLen) != 0) abort();

    // The sender's block.
    const int k = in.ConsumeIntegralInRange(0, managerK);
    const int m = in.ConsumeIntegralInRange(0, managerM);
    Received block;
    std::vector<uint16_t> lengths(k);
    block.data.assign(k, std::vector<uint8_t>(maxLen, 0));
    for (int i = 0; i < k; ++i) {
        lengths[i] = in.ConsumeIntegralInRange(0, maxLen);
        for (int j = 0; j < lengths[i]; ++j) block.data[i][j] = in.ConsumeIntegral<uint8_t>();
    }
    // Up to 4 slots beyond m: a receiver may name more FEC packets than were sent.
    const int slots = m + in.ConsumeIntegralInRange(0, 4);
    block.fec.assign(slots, std::vector<uint8_t>(23 + maxLen + 2 * k, 0));
    {
        auto dataPtr = Pointers(block.data);
        auto fecPtr = Pointers(block.fec);
        rs_fec_encode_param p{};
        p.data = dataPtr.data();
        p.lengths = lengths.data();
        p.k = static_cast<uint8_t>(k);
        p.m = static_cast<uint8_t>(m);
        p.fec = fecPtr.data();
        if (rs_fec_encode(manager, p) != 0) abort();
    }
    const Rows sent = block.data;

    // What arrived.
    const int n = k + in.ConsumeIntegralInRange(0, slots);
    block.present.resize(n);
    for (auto& flag : block.present) {
        const uint8_t b = in.ConsumeIntegral<uint8_t>();
        flag = b < 0xF0 ? b & 1 : b;  // now and then a flag other than 0 or 1
    }
    for (int i = 0; i < k; ++i) {
        if (block.present[i] == 0) block.data[i].assign(maxLen, 0xEE);
    }
    bool damaged = false;
    while (in.remaining_bytes() > 0 && k + slots > 0) {  // each round consumes its target byte
        const int target = in.ConsumeIntegralInRange(0, k + slots);
        if (target == k + slots) {  // a whole FEC packet from the input
            if (slots == 0) continue;
            auto& fec = block.fec[in.ConsumeIntegralInRange(0, slots - 1)];
            for (auto& b : fec) b = in.ConsumeIntegral<uint8_t>();
            damaged = true;
            continue;
        }
        auto& packet = target < k ? block.data[target] : block.fec[target - k];
        if (packet.empty()) continue;
        const uint8_t change = in.ConsumeIntegral<uint8_t>();
        packet[in.ConsumeIntegralInRange<size_t>(0, packet.size() - 1)] ^= change;
        damaged = damaged || change != 0;
    }

    // The same block through the column decoder.
    Received reference = block;
    block.Decode(manager, k, n);
    fennor::SetCodingLevel(fennor::CodingLevel::kColumn);
    reference.Decode(manager, k, n);
    fennor::SetCodingLevel(fennor::BestCodingLevel());
    if (block.result != reference.result || block.data != reference.data ||
        block.lengths != reference.lengths) {
        abort();
    }
    // An undamaged block that decodes gives back what was sent.
    if (!damaged && block.result == 0) {
        for (int i = 0; i < k; ++i) {
            if (block.present[i] == 0 &&
                !std::equal(sent[i].begin(), sent[i].begin() + lengths[i], block.data[i].begin())) {
                abort();
            }
        }
    }
    DestroyRSFEC(manager);
    return 0;
}
