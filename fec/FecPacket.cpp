#include "FecPacket.h"

#include <cstring>

namespace fennor {

namespace {
void PutLittleEndian16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}
}  // namespace

void FecPacketWriter::WriteHeader(const FecHeader& h) {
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

void FecPacketWriter::WriteLengths(size_t blockLen, const uint16_t* lengths, int count) {
    if (count > 0) std::memcpy(m_packet + kFecHeaderSize + blockLen, lengths, 2 * count);
}

void FecPacketReader::ReadSequences(uint16_t* seqA, uint16_t* seqB) const {
    std::memcpy(seqA, m_packet + 12, 2);
    std::memcpy(seqB, m_packet + 14, 2);
}

}  // namespace fennor
