// Received RTP payloads as the stack reads them: the RFC 4733 event record and the once-per-event
// detector, the playout buffer's ordering, and the audio decoders: PCMU, Opus, G.729, Speex
// (bounded output).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/sipstack/re/media/AudioCodec.h"
#include "platform/sipstack/re/media/PlayoutBuffer.h"
#include "platform/sipstack/re/media/Rfc4733.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sipstack::media;
    static auto pcmu = MakeAudioCodec("PCMU", 8000);
    static auto opus = MakeAudioCodec("opus", 48000);
    static auto g729 = MakeAudioCodec("G729", 8000);
    static auto speex = MakeAudioCodec("speex", 8000);
    TelephoneEventDetector detector;
    PlayoutBuffer buffer(2);
    int16_t decoded[kMaxDecodedSamples];
    // Records of 4 bytes timestamp, 2 bytes sequence number, 1 byte length, then the payload.
    size_t at = 0;
    while (at + 7 <= size) {
        uint32_t timestamp = static_cast<uint32_t>(data[at] << 24 | data[at + 1] << 16 |
                                                   data[at + 2] << 8 | data[at + 3]);
        uint16_t seq = static_cast<uint16_t>(data[at + 4] << 8 | data[at + 5]);
        size_t length = data[at + 6];
        at += 7;
        if (length > size - at) length = size - at;
        const uint8_t* payload = data + at;
        at += length;
        char digit = detector.Take(timestamp, payload, length);
        if (digit && DigitToEvent(digit) < 0) abort();
        buffer.Put(seq, 0, payload, length);
        PlayoutSlot slot = buffer.Take();
        if (slot.kind == PlayoutSlot::Packet) {
            for (AudioCodec* codec : {pcmu.get(), opus.get(), g729.get(), speex.get()})
                if (codec->Decode(slot.payload.data(), slot.payload.size(), decoded,
                                  kMaxDecodedSamples) > kMaxDecodedSamples)
                    abort();
        }
    }
    return 0;
}
