// The seam between the video pipeline and a codec: an encoder and a decoder on I420 pictures, the
// codec's RTP payload format (packetizer, and what the depacketizer needs to rebuild frames), and
// a look at a coded frame that tells a key frame. `FindVideoCodec` gives a built codec by its SDP
// encoding name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/sipstack/re/media/VideoFrame.h"

namespace sipstack::media {

class VideoEncoder {
public:
    virtual ~VideoEncoder() = default;
    // The coded frame (empty when the encoder dropped it); `key` tells whether it is a key frame.
    virtual std::vector<uint8_t> Encode(const VideoFrame& frame, bool forceKey, bool* key) = 0;
};

class VideoDecoder {
public:
    virtual ~VideoDecoder() = default;
    // False when the data does not decode (the frame is dropped; ask for a key frame).
    virtual bool Decode(const uint8_t* data, size_t size, VideoFrame* out) = 0;
};

// A codec's RTP payload format.
class VideoPayloadFormat {
public:
    virtual ~VideoPayloadFormat() = default;
    // Payloads of at most `maxPayload` bytes carrying one coded frame, in sending order (the RTP
    // marker goes on the last).
    virtual std::vector<std::vector<uint8_t>> Packetize(const uint8_t* frame, size_t size,
                                                        size_t maxPayload) const = 0;
    // False when the payload's header does not parse; `start`: the payload begins a frame.
    virtual bool Inspect(const uint8_t* payload, size_t size, bool* start) const = 0;
    // Whether `start` marks only a frame's first payload (else any payload that may begin one).
    virtual bool StartIsCertain() const { return true; }
    // The coded frame from a complete run of payloads in sequence order; false when they do not
    // form one (fragments out of order or unfinished). `maxFrame` bounds the result.
    virtual bool Join(const std::vector<const std::vector<uint8_t>*>& payloads, size_t maxFrame,
                      std::vector<uint8_t>* frame) const = 0;
};

struct VideoCodec {
    const char* sdpName;  // as in the rtpmap line
    std::unique_ptr<VideoEncoder> (*makeEncoder)(int width, int height, int fps, int kbps);
    std::unique_ptr<VideoDecoder> (*makeDecoder)();
    const VideoPayloadFormat& payload;
    bool (*isKeyFrame)(const uint8_t* data, size_t size);
};

// A built codec by SDP encoding name (case-insensitive): "VP8", "H264", "H263-1998"; else null.
const VideoCodec* FindVideoCodec(std::string_view sdpName);

}  // namespace sipstack::media
