// Where a media thread hands its encoded payloads for sending.
#pragma once

#include <cstdint>
#include <vector>

namespace sipstack::media {

class PacketOutlet {
public:
    virtual ~PacketOutlet() = default;
    // Queues one RTP payload; callable from any thread.
    virtual void Send(uint8_t payloadType, bool marker, uint32_t timestamp,
                      std::vector<uint8_t> payload) = 0;
    // Asks the far side for a key frame; callable from any thread.
    virtual void RequestKeyFrame() {}
};

}  // namespace sipstack::media
