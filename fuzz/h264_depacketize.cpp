// Received H.264 RTP payloads (RFC 6184: single NAL units, STAP-A, FU-A): the depacketizer's
// reordering, fragment order and bounds, then libavcodec's decoder on every frame it completes.
#include <cstddef>
#include <cstdint>

#include "fuzz/VideoPayloadRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return sipstack::media::FuzzVideoCodec("H264", data, size);
}
