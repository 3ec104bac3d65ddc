/*
 * Converts between digits, event codes and four-byte payloads, and reports where a new event
 * starts.
 */
#include "platform/sipstack/re/media/Rfc4733.h"

namespace sipstack::media {
namespace {

constexpr char kEventDigits[] = "0123456789*#ABCD";

}  // namespace

int DigitToEvent(char digit) {
    // Stopping at 16 leaves out the string's closing zero, so a zero character gives -1.
    for (int i = 0; i < 16; ++i)
        if (kEventDigits[i] == digit) return i;
    return -1;
}

char EventToDigit(int event) { return event >= 0 && event < 16 ? kEventDigits[event] : 0; }

void WriteTelephoneEvent(const TelephoneEvent& event, uint8_t out[4]) {
    out[0] = event.event;
    // The mask keeps the volume out of the end bit: volume 10 with the end set gives 0x8A.
    out[1] = static_cast<uint8_t>((event.end ? 0x80 : 0) | (event.volume & 0x3F));
    // High byte first: a duration of 800 is written as 3, 32.
    out[2] = static_cast<uint8_t>(event.duration >> 8);
    out[3] = static_cast<uint8_t>(event.duration);
}

std::optional<TelephoneEvent> ReadTelephoneEvent(const uint8_t* payload, size_t size) {
    if (size < 4 || payload[0] >= 16) return std::nullopt;
    TelephoneEvent event;
    event.event = payload[0];
    event.end = (payload[1] & 0x80) != 0;
    event.volume = payload[1] & 0x3F;
    event.duration = static_cast<uint16_t>(payload[2] << 8 | payload[3]);
    return event;
}

char TelephoneEventDetector::Take(uint32_t timestamp, const uint8_t* payload, size_t size) {
    std::optional<TelephoneEvent> event = ReadTelephoneEvent(payload, size);
    // m_any lets a first event with timestamp 0 through. If an event's first packet is lost, its
    // next one reports the digit.
    if (!event || (m_any && timestamp == m_timestamp)) return 0;
    m_any = true;
    m_timestamp = timestamp;
    return EventToDigit(event->event);
}

}  // namespace sipstack::media
