// The FEC of one sending direction as an SDP states it: "a=fmtp:127 k=K;m=M;i=0|1".
#pragma once

#include <cstddef>
#include <cstdint>

namespace sipstack::media {

constexpr uint8_t kFecPayloadType = 127;
constexpr size_t kFecMaxPacket = 1500;  // RTP packets longer than this are sent without FEC

struct FecParams {
    int k = 0;  // data packets per block, 1..32; 0 off
    int m = 0;  // FEC packets per block, 0..k
    bool interleaved = false;  // blocks of every second packet
    bool On() const { return k > 0; }
};

// k 1..32 with m 0..k, or (0, 0).
inline bool ValidFecRatio(int k, int m) {
    return (k == 0 && m == 0) || (k >= 1 && k <= 32 && m >= 0 && m <= k);
}

}  // namespace sipstack::media
