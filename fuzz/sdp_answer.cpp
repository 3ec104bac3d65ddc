// The far side's session description: the bounded parser and our answer to it (both masks, with
// and without video). A description the answer accepts must carry an audio format we offered.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/sipstack/SipStack.h"
#include "platform/sipstack/re/Sdp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    sipstack::SdpDescription offer;
    if (!sipstack::ParseSdp(text, &offer)) return 0;
    if (offer.media.size() > sipstack::kSdpMaxMedia) abort();
    for (bool video : {false, true}) {
        sipstack::SdpDescription local =
            sipstack::LocalSdp(0, kVideoCodecH264 | kVideoCodecH263, video, "127.0.0.1", 7002, 7004);
        sipstack::SdpDescription answer;
        if (sipstack::AnswerSdp(offer, local, &answer)) {
            bool audio = false;
            for (const sipstack::SdpMedia& media : answer.media)
                if (media.kind == "audio" && !media.formats.empty()) audio = true;
            if (!audio) abort();
            sipstack::SdpDescription again;
            if (!sipstack::ParseSdp(sipstack::FormatSdp(answer, 1), &again)) abort();
        }
    }
    return 0;
}
