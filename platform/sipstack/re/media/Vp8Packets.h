// VP8 over RTP (RFC 7741): the packetizer splits a coded frame into payloads of at most 1200
// bytes, each with a one-byte payload descriptor (S on the first); the RTP marker goes on the
// last. A frame starts at the payload with S set in partition 0; the depacketizer strips the
// descriptors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/sipstack/re/media/VideoDepacketizer.h"

namespace sipstack::media {

class Vp8PayloadFormat : public VideoPayloadFormat {
public:
    std::vector<std::vector<uint8_t>> Packetize(const uint8_t* frame, size_t size,
                                                size_t maxPayload) const override;
    bool Inspect(const uint8_t* payload, size_t size, bool* start) const override;
    bool Join(const std::vector<const std::vector<uint8_t>*>& payloads, size_t maxFrame,
              std::vector<uint8_t>* frame) const override;
};

const Vp8PayloadFormat& Vp8Payload();

std::vector<std::vector<uint8_t>> PacketizeVp8(const uint8_t* frame, size_t size,
                                              size_t maxPayload = kMaxVideoPayload);

using Vp8DepacketizerCounts = VideoDepacketizerCounts;

class Vp8Depacketizer : public VideoDepacketizer {
public:
    Vp8Depacketizer() : VideoDepacketizer(Vp8Payload()) {}
};

}  // namespace sipstack::media
