// The audio codecs built into the stack, by rtpmap name and rate.
#include <strings.h>

#include "platform/sipstack/re/media/AudioCodec.h"
#include "platform/sipstack/re/media/G711Codec.h"
#include "platform/sipstack/re/media/G729Codec.h"
#include "platform/sipstack/re/media/OpusCodec.h"
#include "platform/sipstack/re/media/SpeexCodec.h"

namespace sipstack::media {

// Names match without regard to case, but the rate must fit as well, so "pcmu" at 8000 gives the
// mu-law codec and "PCMU" at 16000 gives null. Codecs with library state are handed out only when
// Ready; one that is not is destroyed at the end of its block, and since no later name matches,
// the result is null.
std::unique_ptr<AudioCodec> MakeAudioCodec(const std::string& name, int rate) {
    if (rate == 8000 && strcasecmp(name.c_str(), "PCMU") == 0) return std::make_unique<G711Codec>(false);
    if (rate == 8000 && strcasecmp(name.c_str(), "PCMA") == 0) return std::make_unique<G711Codec>(true);
    if (rate == 8000 && strcasecmp(name.c_str(), "G729") == 0) {
        auto g729 = std::make_unique<G729Codec>();
        if (g729->Ready()) return g729;
    }
    if (rate == 8000 && strcasecmp(name.c_str(), "speex") == 0) {
        auto speex = std::make_unique<SpeexCodec>();
        if (speex->Ready()) return speex;
    }
    if (rate == 48000 && strcasecmp(name.c_str(), "opus") == 0) {
        auto opus = std::make_unique<OpusCodec>();
        if (opus->Ready()) return opus;
    }
    return nullptr;
}

}  // namespace sipstack::media
