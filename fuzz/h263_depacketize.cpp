// Received H.263-1998 RTP payloads (RFC 4629): the depacketizer's reordering and bounds, then
// libavcodec's decoder on every frame it completes.
#include <cstddef>
#include <cstdint>

#include "fuzz/VideoPayloadRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sipstack::media;
    static const VideoCodec* codec = FindVideoCodec("H263-1998");
    // A fresh decoder per input: its reference pictures do not carry from one input to another.
    auto decoder = codec->makeDecoder();
    VideoDepacketizer depacketizer(codec->payload);
    FeedVideoRecords(data, size, &depacketizer, decoder.get());
    return 0;
}
