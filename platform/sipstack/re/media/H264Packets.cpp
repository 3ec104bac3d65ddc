/*
 * Splits Annex B frames into RTP payloads and joins payloads back into frames. Packetize and
 * IsH264KeyFrame both walk the units that AnnexBUnits finds, which point into the caller's buffer
 * and last only as long as it does. Inspect judges one payload alone, while Join needs a frame's
 * payloads in sending order, because it follows fragments from one to the next. The payload format
 * keeps no state between calls, so H264Payload can hand out one shared instance.
 */
#include "platform/sipstack/re/media/H264Packets.h"

#include <algorithm>

namespace sipstack::media {
namespace {

constexpr uint8_t kNalStapA = 24;
constexpr uint8_t kNalFuA = 28;
constexpr uint8_t kFuStart = 0x80;
constexpr uint8_t kFuEnd = 0x40;
constexpr uint8_t kAnnexBStart[] = {0, 0, 0, 1};

// Whether a NAL unit of `type` whose first payload byte is `next` begins an access unit.
bool BeginsAccessUnit(uint8_t type, int next) {
    if (type == 6 || type == 7 || type == 8 || type == 9) return true;
    // A slice whose first_mb_in_slice (ue(v), first in its header) is 0 codes as a single 1 bit.
    return (type == 1 || type == 5) && next >= 0 && (next & 0x80);
}

// Checks the limit before writing, so a refusal leaves `frame` as it was. The start code counts
// too: with 90 bytes held and a limit of 100, a 6-byte unit fits and a 7-byte one does not.
bool AppendUnit(const uint8_t* unit, size_t size, size_t maxFrame, std::vector<uint8_t>* frame) {
    if (size == 0 || frame->size() + sizeof kAnnexBStart + size > maxFrame) return false;
    frame->insert(frame->end(), kAnnexBStart, kAnnexBStart + sizeof kAnnexBStart);
    frame->insert(frame->end(), unit, unit + size);
    return true;
}

}  // namespace

std::vector<std::pair<const uint8_t*, size_t>> AnnexBUnits(const uint8_t* data, size_t size) {
    std::vector<std::pair<const uint8_t*, size_t>> units;
    // SIZE_MAX means that no start code has been seen yet; bytes before the first one belong to no
    // unit.
    size_t begin = SIZE_MAX;
    for (size_t at = 0; at + 3 <= size;) {
        if (data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1) {
            if (begin != SIZE_MAX) {
                size_t end = at;
                while (end > begin && data[end - 1] == 0) --end;  // a 4-byte start code's zero
                // Start codes with only zeros between them give no unit, so each reported unit has
                // at least one byte and callers read its first byte unchecked.
                if (end > begin) units.emplace_back(data + begin, end - begin);
            }
            at += 3;
            begin = at;
        } else {
            ++at;
        }
    }
    if (begin != SIZE_MAX && begin < size) units.emplace_back(data + begin, size - begin);
    return units;
}

bool IsH264KeyFrame(const uint8_t* data, size_t size) {
    for (const auto& unit : AnnexBUnits(data, size))
        if ((unit.first[0] & 0x1F) == 5) return true;
    return false;
}

std::vector<std::vector<uint8_t>> H264PayloadFormat::Packetize(const uint8_t* frame, size_t size,
                                                               size_t maxPayload) const {
    std::vector<std::vector<uint8_t>> out;
    // Two bytes of each fragment go to the FU-A headers; a smaller limit would leave `chunk` at
    // zero or wrap it around.
    if (maxPayload < 3) return out;
    for (const auto& [unit, length] : AnnexBUnits(frame, size)) {
        if (length <= maxPayload) {
            out.emplace_back(unit, unit + length);
            continue;
        }
        // The unit's own header byte is not sent but split over two: 0x65 gives indicator 0x7C and
        // type 5, so the data starts at index 1. A 3000-byte unit with maxPayload 1200 becomes
        // fragments of 1198, 1198 and 603 data bytes. A unit that gets here needs at least two
        // fragments, so start and end never share one.
        const uint8_t indicator = static_cast<uint8_t>((unit[0] & 0xE0) | kNalFuA);
        const uint8_t type = unit[0] & 0x1F;
        const size_t chunk = maxPayload - 2;
        for (size_t at = 1; at < length; at += chunk) {
            const size_t take = std::min(chunk, length - at);
            uint8_t header = type;
            if (at == 1) header |= kFuStart;
            if (at + take == length) header |= kFuEnd;
            std::vector<uint8_t> payload{indicator, header};
            payload.insert(payload.end(), unit + at, unit + at + take);
            out.push_back(std::move(payload));
        }
    }
    return out;
}

bool H264PayloadFormat::Inspect(const uint8_t* payload, size_t size, bool* start) const {
    *start = false;
    if (size < 1 || (payload[0] & 0x80)) return false;  // forbidden_zero_bit
    const uint8_t type = payload[0] & 0x1F;
    if (type >= 1 && type <= 23) {
        *start = BeginsAccessUnit(type, size > 1 ? payload[1] : -1);
        return true;
    }
    if (type == kNalStapA) {
        if (size < 4) return false;
        const size_t first = static_cast<size_t>(payload[1] << 8 | payload[2]);
        // Three bytes precede the first aggregated unit, so in a 10-byte payload it can have at
        // most 7. This check also keeps payload[4] in range below.
        if (first == 0 || 3 + first > size) return false;
        *start = BeginsAccessUnit(payload[3] & 0x1F, first > 1 ? payload[4] : -1);
        return true;
    }
    if (type == kNalFuA) {
        if (size < 3) return false;
        *start = (payload[1] & kFuStart) && BeginsAccessUnit(payload[1] & 0x1F, payload[2]);
        return true;
    }
    return false;  // STAP-B, MTAP, FU-B and reserved types are not in mode 1
}

bool H264PayloadFormat::Join(const std::vector<const std::vector<uint8_t>*>& payloads,
                             size_t maxFrame, std::vector<uint8_t>* frame) const {
    frame->clear();
    bool fragmenting = false;
    for (const std::vector<uint8_t>* payload : payloads) {
        const uint8_t* p = payload->data();
        const size_t size = payload->size();
        if (size < 1) return false;
        const uint8_t type = p[0] & 0x1F;
        if (type == kNalFuA) {
            if (size < 3) return false;
            const bool first = p[1] & kFuStart, last = p[1] & kFuEnd;
            // The first test catches both a start inside an open unit and a continuation with no
            // unit open.
            if (first == fragmenting || (first && last)) return false;
            if (first) {
                // Puts the unit's header byte together again, 0x7C and 0x85 giving 0x65. It is
                // appended as a one-byte unit to get the start code; the fragments' data then
                // follows directly.
                const uint8_t header = static_cast<uint8_t>((p[0] & 0xE0) | (p[1] & 0x1F));
                if (!AppendUnit(&header, 1, maxFrame, frame)) return false;
            }
            if (frame->size() + size - 2 > maxFrame) return false;
            frame->insert(frame->end(), p + 2, p + size);
            fragmenting = !last;
            continue;
        }
        if (fragmenting) return false;  // a fragmented unit left unfinished
        if (type == kNalStapA) {
            for (size_t at = 1; at < size;) {
                if (at + 2 > size) return false;
                const size_t length = static_cast<size_t>(p[at] << 8 | p[at + 1]);
                at += 2;
                if (length > size - at || !AppendUnit(p + at, length, maxFrame, frame))
                    return false;
                at += length;
            }
        } else if (!AppendUnit(p, size, maxFrame, frame)) {
            return false;
        }
    }
    return !fragmenting && !frame->empty();
}

const H264PayloadFormat& H264Payload() {
    static const H264PayloadFormat format;
    return format;
}

}  // namespace sipstack::media
