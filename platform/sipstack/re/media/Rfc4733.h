// RFC 4733 telephone events (DTMF) in RTP payloads: the four-byte event record, digits and event
// codes, and the receiving side's once-per-event detection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace sipstack::media {

constexpr uint8_t kTelephoneEventPayloadType = 101;
constexpr int kTelephoneEventRate = 8000;

struct TelephoneEvent {
    uint8_t event = 0;      // 0-9, 10 '*', 11 '#', 12-15 'A'-'D'
    bool end = false;
    uint8_t volume = 10;    // -dBm0, 0..63
    uint16_t duration = 0;  // in clock units
};

// The event code of a digit "0-9*#A-D", or -1.
int DigitToEvent(char digit);
// The digit of an event code 0..15, or 0.
char EventToDigit(int event);

void WriteTelephoneEvent(const TelephoneEvent& event, uint8_t out[4]);
// Null for a payload shorter than four bytes or an event beyond the digits (16 and above).
std::optional<TelephoneEvent> ReadTelephoneEvent(const uint8_t* payload, size_t size);

// Reports each received event once, at its first packet: packets of one event share an RTP
// timestamp, and the end packets are sent three times.
class TelephoneEventDetector {
public:
    // The digit this packet starts, or 0.
    char Take(uint32_t timestamp, const uint8_t* payload, size_t size);

private:
    bool m_any = false;
    uint32_t m_timestamp = 0;
};

}  // namespace sipstack::media
