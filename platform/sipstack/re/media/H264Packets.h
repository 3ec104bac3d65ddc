// H.264 over RTP (RFC 6184, packetization mode 1): the packetizer sends each NAL unit of an Annex B
// frame whole when it fits in a payload, else as FU-A fragments; the depacketizer also takes
// STAP-A aggregates and rebuilds an Annex B frame (start code before each NAL unit). A frame
// starts at an access unit delimiter, SEI, parameter set or a slice with first_mb_in_slice 0.
// FU-A fragments must come start, middle..., end within a frame; anything else loses the frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/sipstack/re/media/VideoCodec.h"

namespace sipstack::media {

class H264PayloadFormat : public VideoPayloadFormat {
public:
    std::vector<std::vector<uint8_t>> Packetize(const uint8_t* frame, size_t size,
                                                size_t maxPayload) const override;
    bool Inspect(const uint8_t* payload, size_t size, bool* start) const override;
    bool StartIsCertain() const override { return false; }
    bool Join(const std::vector<const std::vector<uint8_t>*>& payloads, size_t maxFrame,
              std::vector<uint8_t>* frame) const override;
};

const H264PayloadFormat& H264Payload();

// The NAL units of an Annex B byte stream (start codes removed).
std::vector<std::pair<const uint8_t*, size_t>> AnnexBUnits(const uint8_t* data, size_t size);

// An Annex B frame holding an IDR slice.
bool IsH264KeyFrame(const uint8_t* data, size_t size);

}  // namespace sipstack::media
