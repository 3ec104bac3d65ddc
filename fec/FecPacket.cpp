/*
 * Copies the two sequence fields out byte for byte, without converting their order.
 */
#include "FecPacket.h"

#include <cstring>

namespace fennor {

void FecPacketReader::ReadSequences(uint16_t* seqA, uint16_t* seqB) const {
    std::memcpy(seqA, m_packet + 12, 2);
    std::memcpy(seqB, m_packet + 14, 2);
}

}  // namespace fennor
