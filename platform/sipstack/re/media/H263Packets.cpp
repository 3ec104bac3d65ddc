#include "platform/sipstack/re/media/H263Packets.h"

#include <algorithm>

namespace sipstack::media {
namespace {

constexpr uint8_t kH263PictureStart = 0x04;  // P in the header's first byte

// The offset of the payload's data after its header, VRC and extra picture header; 0 when
// malformed.
size_t H263DataOffset(const uint8_t* p, size_t size) {
    if (size < 2) return 0;
    const bool vrc = p[0] & 0x02;
    const size_t plen = static_cast<size_t>((p[0] & 0x01) << 5 | p[1] >> 3);
    const size_t at = 2 + (vrc ? 1 : 0) + plen;
    return at < size ? at : 0;
}

// Big-endian bit reader over a picture header; reads past the end give 0 and set `overrun`.
struct H263Bits {
    const uint8_t* data;
    size_t size;
    size_t bit = 0;
    bool overrun = false;
    unsigned Read(int count) {
        unsigned value = 0;
        for (int i = 0; i < count; ++i, ++bit) {
            const size_t byte = bit / 8;
            if (byte >= size) {
                overrun = true;
                value <<= 1;
                continue;
            }
            value = value << 1 | ((data[byte] >> (7 - bit % 8)) & 1);
        }
        return value;
    }
};

}  // namespace

bool IsH263KeyFrame(const uint8_t* data, size_t size) {
    H263Bits bits{data, size};
    if (bits.Read(22) != 0x20) return false;  // picture start code 0000 0000 0000 0000 1000 00
    bits.Read(8);                             // temporal reference
    if (bits.Read(2) != 2) return false;      // PTYPE begins "10"
    bits.Read(3);                             // split screen, document camera, freeze release
    const unsigned format = bits.Read(3);
    bool intra = false;
    if (format != 7) {
        intra = bits.Read(1) == 0;             // picture coding type
    } else {                                   // PLUSPTYPE
        if (bits.Read(3) == 1) bits.Read(18);  // UFEP 001: the optional part follows
        intra = bits.Read(3) == 0;             // MPPTYPE picture type 000: I
    }
    return intra && !bits.overrun;
}

std::vector<std::vector<uint8_t>> H263PayloadFormat::Packetize(const uint8_t* frame, size_t size,
                                                               size_t maxPayload) const {
    std::vector<std::vector<uint8_t>> out;
    // A coded picture begins with its start code; its two zero bytes are left out.
    if (maxPayload < 3 || size < 3 || frame[0] != 0 || frame[1] != 0) return out;
    const size_t chunk = maxPayload - 2;
    for (size_t at = 2; at < size; at += chunk) {
        const size_t take = std::min(chunk, size - at);
        std::vector<uint8_t> payload{static_cast<uint8_t>(at == 2 ? kH263PictureStart : 0), 0};
        payload.insert(payload.end(), frame + at, frame + at + take);
        out.push_back(std::move(payload));
    }
    return out;
}

bool H263PayloadFormat::Inspect(const uint8_t* payload, size_t size, bool* start) const {
    const size_t offset = H263DataOffset(payload, size);
    if (offset == 0) return false;
    *start = (payload[0] & kH263PictureStart) && (payload[offset] & 0xFC) == 0x80;
    return true;
}

bool H263PayloadFormat::Join(const std::vector<const std::vector<uint8_t>*>& payloads,
                             size_t maxFrame, std::vector<uint8_t>* frame) const {
    frame->clear();
    for (const std::vector<uint8_t>* payload : payloads) {
        const uint8_t* p = payload->data();
        const size_t offset = H263DataOffset(p, payload->size());
        if (offset == 0) return false;
        const bool startCode = p[0] & kH263PictureStart;
        if (frame->size() + (startCode ? 2 : 0) + payload->size() - offset > maxFrame) return false;
        if (startCode) frame->insert(frame->end(), {0, 0});
        frame->insert(frame->end(), p + offset, p + payload->size());
        frame->back() &= static_cast<uint8_t>(0xFF << (p[1] & 0x07));  // PEBIT: ignored bits
    }
    return !frame->empty();
}

const H263PayloadFormat& H263Payload() {
    static const H263PayloadFormat format;
    return format;
}

}  // namespace sipstack::media
