// Received H.263-1998 RTP payloads (RFC 4629): the depacketizer's reordering and bounds, then
// libavcodec's decoder on every frame it completes.
#include <cstddef>
#include <cstdint>

#include "fuzz/VideoPayloadRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return sipstack::media::FuzzVideoCodec("H263-1998", data, size);
}
