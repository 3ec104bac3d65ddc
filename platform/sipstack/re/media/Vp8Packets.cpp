/*
 * Splits a VP8 frame into RTP payloads and joins payloads back into a frame. Packetize writes only
 * the one-byte descriptor, but the parser that Inspect and Join share also skips the optional
 * extension fields other senders may add. The format object holds no state, so one static instance
 * can serve every depacketizer and outlive it.
 */
#include "platform/sipstack/re/media/Vp8Packets.h"

#include <algorithm>

namespace sipstack::media {
namespace {

// Parses the payload descriptor; the offset of the VP8 data, or 0 when malformed.
size_t Vp8DescriptorSize(const uint8_t* p, size_t size, bool* start) {
    if (size < 1) return 0;
    size_t at = 1;
    *start = (p[0] & 0x10) && (p[0] & 0x07) == 0;
    if (p[0] & 0x80) {  // X: an extension byte follows
        if (size < 2) return 0;
        const uint8_t ext = p[1];
        at = 2;
        if (ext & 0x80) {  // I: picture id, 7 or 15 bits
            if (size < at + 1) return 0;
            // The top bit of the first picture id byte marks the two-byte form.
            at += (p[at] & 0x80) ? 2 : 1;
        }
        if (ext & 0x40) ++at;           // L: TL0PICIDX
        if (ext & 0x30) ++at;           // T or K: TID/KEYIDX
    }
    // Also catches the optional bytes counted above without a check. For 0x90 0x80 0x81 0x23 the
    // offset is 4, so a fifth byte must follow.
    return at < size ? at : 0;
}

}  // namespace

std::vector<std::vector<uint8_t>> Vp8PayloadFormat::Packetize(const uint8_t* frame, size_t size,
                                                              size_t maxPayload) const {
    std::vector<std::vector<uint8_t>> out;
    // With maxPayload 1 the chunk would be 0 and the loop would not end.
    if (size == 0 || maxPayload < 2) return out;
    // One byte goes to the descriptor: 3000 bytes at maxPayload 1200 become payloads of 1200, 1200
    // and 603.
    const size_t chunk = maxPayload - 1;
    for (size_t at = 0; at < size; at += chunk) {
        const size_t take = std::min(chunk, size - at);
        std::vector<uint8_t> payload;
        payload.reserve(take + 1);
        payload.push_back(at == 0 ? 0x10 : 0x00);
        payload.insert(payload.end(), frame + at, frame + at + take);
        out.push_back(std::move(payload));
    }
    return out;
}

bool Vp8PayloadFormat::Inspect(const uint8_t* payload, size_t size, bool* start) const {
    return Vp8DescriptorSize(payload, size, start) != 0;
}

bool Vp8PayloadFormat::Join(const std::vector<const std::vector<uint8_t>*>& payloads, size_t maxFrame,
                            std::vector<uint8_t>* frame) const {
    frame->clear();
    for (const std::vector<uint8_t>* payload : payloads) {
        bool start = false;
        const size_t offset = Vp8DescriptorSize(payload->data(), payload->size(), &start);
        // The offset is below the payload size, so the sum does not wrap. On false `frame` keeps
        // what was joined so far.
        if (offset == 0 || frame->size() + payload->size() - offset > maxFrame) return false;
        frame->insert(frame->end(), payload->begin() + static_cast<std::ptrdiff_t>(offset), payload->end());
    }
    return true;
}

const Vp8PayloadFormat& Vp8Payload() {
    static const Vp8PayloadFormat format;
    return format;
}

std::vector<std::vector<uint8_t>> PacketizeVp8(const uint8_t* frame, size_t size, size_t maxPayload) {
    return Vp8Payload().Packetize(frame, size, maxPayload);
}

}  // namespace sipstack::media
