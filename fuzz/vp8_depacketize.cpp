// Received VP8 RTP payloads: the depacketizer's reordering and bounds, then the decoder on every
// frame it completes.
#include <cstddef>
#include <cstdint>

#include "fuzz/VideoPayloadRecords.h"
#include "platform/sipstack/re/media/Vp8Codec.h"
#include "platform/sipstack/re/media/Vp8Packets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sipstack::media;
    static auto decoder = Vp8Decoder::Create();
    Vp8Depacketizer depacketizer;
    FeedVideoRecords(data, size, &depacketizer, decoder.get());
    return 0;
}
