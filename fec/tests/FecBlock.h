// A block of data packets and its FEC packets for the manager tests. Every buffer has exactly the
// size the library's contract names (data packets max_len bytes, FEC packets 23 + max_len + 2k), so
// that ASan sees any access beyond it. Lost data buffers are filled with kUntouched before a
// decode.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "fennor.h"

namespace fennor::test {

constexpr uint8_t kUntouched = 0xEE;

class FecBlock {
public:
    FecBlock(int maxLen, std::vector<uint16_t> lengths, int fecCount, uint32_t seed = 1)
        : m_maxLen(maxLen), m_lengths(std::move(lengths)), m_fecCount(fecCount) {
        std::mt19937 rng(seed);
        for (uint16_t length : m_lengths) {
            std::vector<uint8_t> packet(maxLen, kUntouched);
            for (int i = 0; i < length; ++i) packet[i] = static_cast<uint8_t>(rng());
            m_original.push_back(packet);
        }
        m_data = m_original;
        m_fec.assign(fecCount, std::vector<uint8_t>(23 + maxLen + 2 * DataCount(), kUntouched));
        m_present.assign(DataCount() + fecCount, 1);
        m_decodedLengths.assign(DataCount(), 0);
    }

    int DataCount() const { return static_cast<int>(m_lengths.size()); }
    int FecCount() const { return m_fecCount; }

    int Encode(IRS_FEC_Manager* manager, uint32_t ssrc = 0x11223344, uint16_t seqA = 0x5566,
               uint16_t seqB = 0x7788) {
        rs_fec_encode_param p{};
        p.data = DataPointers();
        p.lengths = m_lengths.data();
        p.k = static_cast<uint8_t>(DataCount());
        p.m = static_cast<uint8_t>(m_fecCount);
        p.ssrc = ssrc;
        p.seq_a = seqA;
        p.seq_b = seqB;
        p.fec = FecPointers();
        return rs_fec_encode(manager, p);
    }

    // Marks packet i (data first, then FEC) lost; a lost data buffer is wiped.
    void Lose(int i) {
        m_present[i] = 0;
        if (i < DataCount()) m_data[i].assign(m_maxLen, kUntouched);
    }
    void LoseMask(uint32_t mask) {
        for (int i = 0; i < DataCount() + m_fecCount; ++i) {
            if (mask & (1u << i)) Lose(i);
        }
    }
    // Received FEC slots beyond the encoded ones, holding kUntouched bytes.
    void AddFecSlots(int count) {
        for (int i = 0; i < count; ++i) {
            m_fec.push_back(m_fec.at(0));
            m_fec.back().assign(m_fec.back().size(), kUntouched);
            m_present.push_back(1);
        }
    }
    void Restore() {
        m_data = m_original;
        m_present.assign(DataCount() + m_fecCount, 1);
        m_decodedLengths.assign(DataCount(), 0);
    }

    int Decode(IRS_FEC_Manager* manager, int n = -1) {
        rs_fec_decode_param d{};
        d.k = static_cast<uint8_t>(DataCount());
        d.n = static_cast<uint8_t>(n < 0 ? DataCount() + m_fecCount : n);
        d.present = m_present.data();
        d.data = DataPointers();
        d.fec = FecPointers();
        d.lengths = m_decodedLengths.data();
        return rs_fec_decode(manager, d);
    }

    // Every data buffer holds its original packet, and nothing beyond its length was written.
    bool DataIntact() const { return m_data == m_original; }
    // No lost data buffer was written.
    bool LostUntouched() const {
        for (int i = 0; i < DataCount(); ++i) {
            if (m_present[i] == 0 && m_data[i] != std::vector<uint8_t>(m_maxLen, kUntouched)) {
                return false;
            }
        }
        return true;
    }

    const std::vector<uint16_t>& Lengths() const { return m_lengths; }
    const std::vector<uint16_t>& DecodedLengths() const { return m_decodedLengths; }
    std::vector<std::vector<uint8_t>>& Data() { return m_data; }
    std::vector<std::vector<uint8_t>>& Fec() { return m_fec; }
    std::vector<uint8_t>& Present() { return m_present; }

private:
    uint8_t** DataPointers() {
        m_dataPtr.clear();
        for (auto& d : m_data) m_dataPtr.push_back(d.data());
        return m_dataPtr.data();
    }
    uint8_t** FecPointers() {
        m_fecPtr.clear();
        for (auto& f : m_fec) m_fecPtr.push_back(f.data());
        return m_fecPtr.data();
    }

    int m_maxLen;
    std::vector<uint16_t> m_lengths;
    int m_fecCount;
    std::vector<std::vector<uint8_t>> m_original;
    std::vector<std::vector<uint8_t>> m_data;
    std::vector<std::vector<uint8_t>> m_fec;
    std::vector<uint8_t> m_present;
    std::vector<uint16_t> m_decodedLengths;
    std::vector<uint8_t*> m_dataPtr;
    std::vector<uint8_t*> m_fecPtr;
};

// A manager destroyed through the export.
struct ManagerDeleter {
    void operator()(IRS_FEC_Manager* m) const { DestroyRSFEC(m); }
};
using ManagerPtr = std::unique_ptr<IRS_FEC_Manager, ManagerDeleter>;

inline ManagerPtr NewManager(int k, int m, int maxLen) {
    ManagerPtr manager(CreateRSFEC());
    if (manager && rs_fec_init(manager.get(), k, m, maxLen) != 0) manager.reset();
    return manager;
}

}  // namespace fennor::test
