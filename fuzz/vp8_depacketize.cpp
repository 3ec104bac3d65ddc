// Received VP8 RTP payloads: the depacketizer's reordering and bounds, then the decoder on every
// frame it completes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/sipstack/re/media/Vp8Codec.h"
#include "platform/sipstack/re/media/Vp8Packets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sipstack::media;
    static auto decoder = Vp8Decoder::Create();
    Vp8Depacketizer depacketizer;
    std::vector<Vp8Depacketizer::Frame> frames;
    // Records of 2 bytes sequence number, 1 byte timestamp step and marker (top bit), 2 bytes
    // length, then the payload.
    size_t at = 0;
    uint32_t timestamp = 0;
    while (at + 5 <= size) {
        const uint16_t seq = static_cast<uint16_t>(data[at] << 8 | data[at + 1]);
        const bool marker = data[at + 2] & 0x80;
        timestamp += static_cast<uint32_t>(data[at + 2] & 0x7F) * 3000;
        size_t length = static_cast<size_t>(data[at + 3] << 8 | data[at + 4]);
        at += 5;
        if (length > size - at) length = size - at;
        depacketizer.Add(seq, marker, timestamp, data + at, length, &frames);
        at += length;
    }
    VideoFrame picture;
    for (const auto& frame : frames) decoder->Decode(frame.data.data(), frame.data.size(), &picture);
    return 0;
}
