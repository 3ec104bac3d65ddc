// Datagrams from the network as the stack's FEC receiver takes them: FEC packets are checked
// before fennor, rebuilt packets are whole RTP packets of the block's sequence numbers.
//
// Input: k, m and the interleave flag, then records of 1 byte kind (bit 0: FEC), 2 bytes length
// and the datagram.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/sipstack/re/media/FecReceiver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sipstack::media;
    if (size < 3) return 0;
    FecParams params{1 + data[0] % 32, 0, (data[2] & 1) != 0};
    params.m = 1 + data[1] % params.k;
    FecReceiver receiver(params);
    size_t at = 3;
    while (at + 3 <= size) {
        bool fec = data[at] & 1;
        size_t length = static_cast<size_t>(data[at + 1] << 8 | data[at + 2]);
        at += 3;
        if (length > size - at) length = size - at;
        if (fec) {
            for (const auto& packet : receiver.AddFec(data + at, length))
                if (packet.size() < 12 || packet.size() > kFecMaxPacket) abort();
        } else {
            receiver.AddData(data + at, length);
        }
        at += length;
    }
    return 0;
}
