// H.263 over RTP as "H263-1998" (RFC 4629): each payload has a two-byte header (P: the payload
// begins with a start code whose two zero bytes are left out; V: a VRC byte follows; PLEN: an
// extra picture header follows; PEBIT: bits to ignore in the last byte). The packetizer puts the
// picture start code in the first payload (P set) and the rest in follow-on payloads. A frame
// starts at a payload with P set whose start code is a picture start code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/sipstack/re/media/VideoCodec.h"

namespace sipstack::media {

class H263PayloadFormat : public VideoPayloadFormat {
public:
    std::vector<std::vector<uint8_t>> Packetize(const uint8_t* frame, size_t size,
                                                size_t maxPayload) const override;
    bool Inspect(const uint8_t* payload, size_t size, bool* start) const override;
    bool Join(const std::vector<const std::vector<uint8_t>*>& payloads, size_t maxFrame,
              std::vector<uint8_t>* frame) const override;
};

const H263PayloadFormat& H263Payload();

// An H.263 picture (baseline or H.263+ PLUSPTYPE) coded INTRA.
bool IsH263KeyFrame(const uint8_t* data, size_t size);

}  // namespace sipstack::media
