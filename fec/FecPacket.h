// The FEC packet: an RTP-shaped header, the description of its block, this packet's parity row and
// the lengths of the block's data packets.
//
//   0       0x80 (version 2)          16      m, FEC packets of the block
//   1       payload type 127          17      index of this packet, 0 .. m - 1
//   2-3     FEC sequence number       18-19   L, the block's payload length
//   4-7     timestamp 0               20-21   L again
//   8-11    ssrc                      22      k, data packets of the block
//   12-13   seq_a                     23 ..   L parity bytes
//   14-15   seq_b                     then    k data packet lengths, 2 bytes each
//
// Numbers the library produces (sequence number, L) are least significant byte first; the ssrc,
// seq_a, seq_b and the lengths keep the bytes the sender gave. The reader trusts the buffer to hold
// the header; its callers check L and k before they reach further.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fennor {

constexpr size_t kFecHeaderSize = 23;
constexpr uint8_t kFecPayloadType = 127;

constexpr size_t FecPacketSize(size_t blockLen, int dataCount) {
    return kFecHeaderSize + blockLen + 2 * static_cast<size_t>(dataCount);
}

struct FecHeader {
    uint16_t sequence = 0;
    uint8_t ssrc[4] = {};
    uint8_t seqA[2] = {};
    uint8_t seqB[2] = {};
    uint8_t fecCount = 0;
    uint8_t index = 0;
    uint16_t blockLen = 0;
    uint8_t dataCount = 0;
};

// Copies a block's packet lengths (to may be unaligned). Eight bytes at a time: the compiler turns
// a copy of a bounded size into rep movs, which is slow to start for these few bytes; the empty asm
// keeps the loop a loop.
inline void CopyLengths(uint8_t* to, const uint16_t* from, int count) {
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        uint64_t four;
        std::memcpy(&four, from + i, 8);
        __asm__("" : "+r"(four));
        std::memcpy(to + 2 * i, &four, 8);
    }
    for (; i < count; ++i) std::memcpy(to + 2 * i, from + i, 2);
}

// Inline: a block of small packets spends as long on its headers as on its parity.
class FecPacketWriter {
public:
    explicit FecPacketWriter(uint8_t* packet) : m_packet(packet) {}
    // The header bytes 0 to 22; the RTP marker bit is written clear.
    void WriteHeader(const FecHeader& h) {
        m_packet[0] = 0x80;
        m_packet[1] = kFecPayloadType;
        PutLittleEndian16(m_packet + 2, h.sequence);
        std::memset(m_packet + 4, 0, 4);
        std::memcpy(m_packet + 8, h.ssrc, 4);
        std::memcpy(m_packet + 12, h.seqA, 2);
        std::memcpy(m_packet + 14, h.seqB, 2);
        m_packet[16] = h.fecCount;
        m_packet[17] = h.index;
        PutLittleEndian16(m_packet + 18, h.blockLen);
        PutLittleEndian16(m_packet + 20, h.blockLen);
        m_packet[22] = h.dataCount;
    }
    // Where the parity row of a block goes.
    uint8_t* Parity() { return m_packet + kFecHeaderSize; }
    void WriteLengths(size_t blockLen, const uint16_t* lengths, int count) {
        CopyLengths(m_packet + kFecHeaderSize + blockLen, lengths, count);
    }

private:
    static void PutLittleEndian16(uint8_t* at, uint16_t value) {
        at[0] = static_cast<uint8_t>(value);
        at[1] = static_cast<uint8_t>(value >> 8);
    }

    uint8_t* m_packet;
};

class FecPacketReader {
public:
    explicit FecPacketReader(const uint8_t* packet) : m_packet(packet) {}
    uint8_t FecCount() const { return m_packet[16]; }
    uint8_t Index() const { return m_packet[17]; }
    uint16_t BlockLength() const { return static_cast<uint16_t>(m_packet[18] | m_packet[19] << 8); }
    uint8_t DataCount() const { return m_packet[22]; }
    const uint8_t* Parity() const { return m_packet + kFecHeaderSize; }
    // Length i of the list after blockLen parity bytes.
    uint16_t Length(size_t blockLen, int i) const {
        uint16_t length;
        std::memcpy(&length, m_packet + kFecHeaderSize + blockLen + 2 * i, 2);
        return length;
    }
    void ReadSequences(uint16_t* seqA, uint16_t* seqB) const;

private:
    const uint8_t* m_packet;
};

}  // namespace fennor
