// Received video RTP payloads for the depacketizer fuzz targets: records of 2 bytes sequence
// number, 1 byte timestamp step (x 3000) and marker (top bit), 2 bytes length, then the payload.
// Each frame the depacketizer completes goes to the decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/sipstack/re/media/VideoCodec.h"
#include "platform/sipstack/re/media/VideoDepacketizer.h"

namespace sipstack::media {

inline void FeedVideoRecords(const uint8_t* data, size_t size, VideoDepacketizer* depacketizer,
                             VideoDecoder* decoder) {
    std::vector<VideoDepacketizer::Frame> frames;
    size_t at = 0;
    uint32_t timestamp = 0;
    while (at + 5 <= size) {
        const uint16_t seq = static_cast<uint16_t>(data[at] << 8 | data[at + 1]);
        const bool marker = data[at + 2] & 0x80;
        timestamp += static_cast<uint32_t>(data[at + 2] & 0x7F) * 3000;
        size_t length = static_cast<size_t>(data[at + 3] << 8 | data[at + 4]);
        at += 5;
        if (length > size - at) length = size - at;
        depacketizer->Add(seq, marker, timestamp, data + at, length, &frames);
        at += length;
    }
    VideoFrame picture;
    for (const auto& frame : frames) decoder->Decode(frame.data.data(), frame.data.size(), &picture);
}

// A fuzz input through a fresh depacketizer and decoder of the codec named `sdpName` (no
// reference pictures carry from one input to another).
inline int FuzzVideoCodec(const char* sdpName, const uint8_t* data, size_t size) {
    const VideoCodec* codec = FindVideoCodec(sdpName);
    auto decoder = codec->makeDecoder();
    VideoDepacketizer depacketizer(codec->payload);
    FeedVideoRecords(data, size, &depacketizer, decoder.get());
    return 0;
}

}  // namespace sipstack::media
