/*
 * Builds, writes, reads and answers the SDP text that a call exchanges. LocalSdp turns codec masks
 * into our description and FormatSdp writes it as text; ParseSdp reads the far side's text into
 * the same structure, and AnswerSdp cuts an offer down to what both sides have. The only shared
 * state is constant: the codec table and the masks of built codecs. Reading depends on line order,
 * because an a= line changes only the stream of the latest m= line and only formats that this line
 * has listed.
 */
#include "platform/sipstack/re/Sdp.h"

#include <strings.h>

#include <charconv>
#include <cstring>

#include "platform/sipstack/SipStack.h"

namespace sipstack {
namespace {

// One codec we can name in a description. A payloadType below 96 also serves to recognise an
// offered format without an rtpmap line, and channels 0 means the rtpmap is written without a
// channel part.
struct KnownCodec {
    int mask;
    int payloadType;
    const char* name;
    int rate;
    int channels;
    bool video;
    const char* fmtp;  // our format parameters; "" none
};

// In the order of our offers. H.264: constrained baseline level 3.1, single NAL units and FU-A;
// G.729 without Annex B (silence frames are not built); H.263+ up to 4CIF and 640x480.
constexpr KnownCodec kKnownCodecs[] = {
    {kAudioCodecOpus, 100, "opus", 48000, 2, false, ""},
    {kAudioCodecPcmu, 0, "PCMU", 8000, 0, false, ""},
    {kAudioCodecPcma, 8, "PCMA", 8000, 0, false, ""},
    {kAudioCodecG729, 18, "G729", 8000, 0, false, "annexb=no"},
    {kAudioCodecIlbc, 97, "iLBC", 8000, 0, false, ""},
    {kAudioCodecSpeex, 98, "speex", 8000, 0, false, ""},
    {kVideoCodecH264, 99, "H264", 90000, 0, true, "profile-level-id=42e01f;packetization-mode=1"},
    {kVideoCodecH263, 103, "H263-1998", 90000, 0, true, "CIF4=1;CIF=1;QCIF=1;SQCIF=1;CUSTOM=640,480,1"},
    {kVideoCodecVp8, 102, "VP8", 90000, 0, true, ""},
};

// iLBC is in the table but not in this mask, so LocalSdp drops its bit even when a caller asks for
// it.
constexpr int kBuiltAudio =
    kAudioCodecOpus | kAudioCodecPcmu | kAudioCodecPcma | kAudioCodecG729 | kAudioCodecSpeex;
constexpr int kBuiltVideo = kVideoCodecH264 | kVideoCodecH263 | kVideoCodecVp8;

// A static payload type's codec when the description has no rtpmap line for it.
const KnownCodec* StaticCodec(int payloadType) {
    // Numbers from 96 up have no fixed meaning and need an rtpmap line: 8 alone gives PCMA, while
    // 99 alone gives no codec.
    for (const KnownCodec& codec : kKnownCodecs)
        if (codec.payloadType == payloadType && payloadType < 96) return &codec;
    return nullptr;
}

// The whole text must be one number: "", "+5", "12x" and a value too large for int all fail. After
// "12x" the output already holds 12, so callers must not use it on failure.
bool ToInt(std::string_view text, int* value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return error == std::errc() && end == text.data() + text.size();
}

// Runs of spaces give no empty words. The words are views into the line, so they are valid only as
// long as its text.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < line.size()) {
        size_t end = line.find(' ', at);
        if (end == std::string_view::npos) end = line.size();
        if (end > at) words.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

bool SameName(const std::string& a, const char* b) {
    return a.size() == std::strlen(b) && strncasecmp(a.c_str(), b, a.size()) == 0;
}

// `a` is the offered format and `b` ours, so only the offer has to pass SdpFormatUsable. Payload
// numbers are not compared, because each side may number a dynamic codec differently.
bool SameCodec(const SdpFormat& a, const SdpFormat& b) {
    return a.rate == b.rate && SameName(a.name, b.name.c_str()) && SdpFormatUsable(a);
}

// For "audio 4000 RTP/AVP 0 8" the port is 4000 and the formats start at the fourth word. Port 0
// is accepted, since it marks a stream that is switched off. One unreadable format fails the line,
// and with it the whole ParseSdp.
bool ParseMediaLine(std::string_view value, SdpMedia* media) {
    std::vector<std::string_view> words = Words(value);
    if (words.size() < 3 || !ToInt(words[1], &media->port) || media->port < 0 || media->port > 65535)
        return false;
    media->kind = std::string(words[0]);
    for (size_t i = 3; i < words.size(); ++i) {
        if (media->formats.size() >= kSdpMaxFormats) return false;
        SdpFormat format;
        if (!ToInt(words[i], &format.payloadType) || format.payloadType < 0 ||
            format.payloadType > 127)
            return false;
        // Filled in before any a= line is read, so a later rtpmap line for the same number
        // replaces these values.
        if (const KnownCodec* codec = StaticCodec(format.payloadType)) {
            format.name = codec->name;
            format.rate = codec->rate;
        }
        media->formats.push_back(format);
    }
    return true;
}

// "a=fmtp:127 k=4;m=2;i=0": the stream's FEC; values outside 1..32 and 0..k are ignored.
void ParseFecFmtp(std::string_view value, SdpMedia* media) {
    if (value.substr(0, 4) != std::to_string(kSdpFecPayloadType) + " ") return;
    SdpFec fec;
    int interleaved = 0;
    for (std::string_view rest = value.substr(4); !rest.empty();) {
        size_t end = rest.find(';');
        std::string_view item = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (item.size() < 3 || item[1] != '=') continue;
        int number = 0;
        // An unreadable number under any one-letter key drops the FEC of this line, not just that
        // item.
        if (!ToInt(item.substr(2), &number)) return;
        if (item[0] == 'k') fec.k = number;
        if (item[0] == 'm') fec.m = number;
        if (item[0] == 'i') interleaved = number;
    }
    // Checked after the loop because the limit of m is k, and the items may come in any order.
    if (fec.k < 1 || fec.k > 32 || fec.m < 0 || fec.m > fec.k || interleaved < 0 || interleaved > 1)
        return;
    fec.interleaved = interleaved == 1;
    media->fec = fec;
}

// "a=fmtp:99 PARAMETERS": a format's parameters as they stand.
void ParseFormatFmtp(std::string_view value, SdpMedia* media) {
    size_t space = value.find(' ');
    int payloadType = 0;
    if (space == std::string_view::npos || !ToInt(value.substr(0, space), &payloadType)) return;
    // A line for a number that the m= line did not list changes nothing.
    for (SdpFormat& format : media->formats)
        if (format.payloadType == payloadType) format.fmtp = std::string(value.substr(space + 1));
}

// "a=rtpmap:97 iLBC/8000[/channels]"
void ParseRtpmap(std::string_view value, SdpMedia* media) {
    size_t space = value.find(' ');
    int payloadType = 0;
    if (space == std::string_view::npos || !ToInt(value.substr(0, space), &payloadType)) return;
    std::string_view encoding = value.substr(space + 1);
    size_t slash = encoding.find('/');
    if (slash == std::string_view::npos) return;
    std::string_view rateText = encoding.substr(slash + 1);
    // For "opus/48000/2" this cuts "48000/2" down to "48000". The channel count is not kept;
    // AnswerSdp takes it from our own entry.
    rateText = rateText.substr(0, rateText.find('/'));
    int rate = 0;
    if (!ToInt(rateText, &rate)) return;
    for (SdpFormat& format : media->formats) {
        if (format.payloadType == payloadType) {
            format.name = std::string(encoding.substr(0, slash));
            format.rate = rate;
        }
    }
}

}  // namespace

// The value of one key in a "a=1;b=2" list, or "" when the key is absent. Keys match in any letter
// case and the first match wins: "packetization-mode" in
// "profile-level-id=42e01f;packetization-mode=1" gives "1".
std::string SdpFmtpValue(const std::string& fmtp, std::string_view key) {
    for (size_t at = 0; at < fmtp.size();) {
        size_t end = fmtp.find(';', at);
        if (end == std::string::npos) end = fmtp.size();
        std::string_view item = std::string_view(fmtp).substr(at, end - at);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        // The length test must come first, as it keeps the index and the comparison inside the
        // item. The '=' right after the key stops a longer key with the same beginning from
        // matching.
        if (item.size() > key.size() && item[key.size()] == '=' &&
            strncasecmp(item.data(), key.data(), key.size()) == 0)
            return std::string(item.substr(key.size() + 1));
        at = end + 1;
    }
    return "";
}

// H.264 counts only with packetization-mode 1, because FU-A packets are not allowed in mode 0; a
// missing parameter means mode 0 and fails too. The test runs when answering, not while parsing,
// since the fmtp line comes after the format is stored.
bool SdpFormatUsable(const SdpFormat& format) {
    return !SameName(format.name, "H264") || SdpFmtpValue(format.fmtp, "packetization-mode") == "1";
}

int BuiltAudioCodecs() { return kBuiltAudio; }
int BuiltVideoCodecs() { return kBuiltVideo; }

SdpDescription LocalSdp(int audioMask, int videoMask, bool withVideo, const std::string& address,
                        int audioPort, int videoPort) {
    if (audioMask == 0) audioMask = kAudioCodecOpus | kAudioCodecPcmu | kAudioCodecPcma;
    if (videoMask == 0) videoMask = kVideoCodecVp8;
    // Filtering comes after the defaults, so only a mask of 0 gets them. A mask holding nothing
    // but iLBC becomes 0 here and yields no audio stream.
    audioMask &= kBuiltAudio;
    videoMask &= kBuiltVideo;
    SdpDescription sdp;
    sdp.address = address;
    SdpMedia audio{"audio", audioPort, {}, {}, "sendrecv"};
    SdpMedia video{"video", videoPort, {}, {}, "sendrecv"};
    for (const KnownCodec& codec : kKnownCodecs) {
        SdpFormat format{codec.payloadType, codec.name, codec.rate, codec.channels, codec.fmtp};
        if (!codec.video && (audioMask & codec.mask)) audio.formats.push_back(format);
        if (codec.video && (videoMask & codec.mask)) video.formats.push_back(format);
    }
    if (!audio.formats.empty()) {
        // Key presses go last and only beside a real codec, so they never form an audio stream
        // alone.
        audio.formats.push_back({kSdpTelephoneEventPayloadType, "telephone-event", 8000, 0, ""});
        sdp.media.push_back(audio);
    }
    if (withVideo && !video.formats.empty()) sdp.media.push_back(video);
    return sdp;
}

std::string FormatSdp(const SdpDescription& sdp, uint64_t sessionId) {
    std::string id = std::to_string(sessionId);
    std::string text = "v=0\r\no=lumavo " + id + " " + id + " IN IP4 " + sdp.address +
                       "\r\ns=-\r\nc=IN IP4 " + sdp.address + "\r\nt=0 0\r\n";
    for (const SdpMedia& media : sdp.media) {
        text += "m=" + media.kind + " " + std::to_string(media.port) + " RTP/AVP";
        // An m= line needs at least one format, so a refused stream, which AnswerSdp leaves
        // without formats, is written as "m=video 0 RTP/AVP 0".
        if (media.formats.empty()) text += " 0";
        for (const SdpFormat& format : media.formats) {
            text.append(" ").append(std::to_string(format.payloadType));
        }
        // FEC is announced only on a live stream; its rtpmap below borrows the rate of the first
        // format, so the list must not be empty.
        const bool fec = media.fec.k > 0 && media.port > 0 && !media.formats.empty();
        if (fec) text += " " + std::to_string(kSdpFecPayloadType);
        text += "\r\n";
        for (const SdpFormat& format : media.formats) {
            text += "a=rtpmap:" + std::to_string(format.payloadType) + " " + format.name + "/" +
                    std::to_string(format.rate) +
                    (format.channels ? "/" + std::to_string(format.channels) : "") + "\r\n";
            if (!format.fmtp.empty())
                text += "a=fmtp:" + std::to_string(format.payloadType) + " " + format.fmtp + "\r\n";
        }
        if (fec) {
            const std::string pt = std::to_string(kSdpFecPayloadType);
            text += "a=rtpmap:" + pt + " rs-fec/" + std::to_string(media.formats[0].rate) + "\r\n";
            text += "a=fmtp:" + pt + " k=" + std::to_string(media.fec.k) + ";m=" +
                    std::to_string(media.fec.m) + ";i=" + (media.fec.interleaved ? "1" : "0") +
                    "\r\n";
        }
        text += "a=" + media.direction + "\r\n";
    }
    return text;
}

// The output is reset first, so after a false return it may be empty or hold the streams read so
// far. Lines may end in CR LF or LF alone, and lines not shaped like "x=" are skipped.
bool ParseSdp(std::string_view text, SdpDescription* out) {
    *out = SdpDescription();
    if (text.size() > kSdpMaxText) return false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() < 2 || line[1] != '=') continue;
        std::string_view value = line.substr(2);
        switch (line[0]) {
        case 'm': {
            if (out->media.size() >= kSdpMaxMedia) return false;
            SdpMedia media;
            if (!ParseMediaLine(value, &media)) return false;
            out->media.push_back(std::move(media));
            break;
        }
        case 'c': {
            std::vector<std::string_view> words = Words(value);
            // The first c= line with three words gives the one address of the description; later
            // ones are ignored.
            if (words.size() == 3 && out->address.empty()) out->address = std::string(words[2]);
            break;
        }
        case 'a':
            if (value.substr(0, 7) == "rtpmap:" && !out->media.empty())
                ParseRtpmap(value.substr(7), &out->media.back());
            if (value.substr(0, 5) == "fmtp:" && !out->media.empty()) {
                // Both readers see each fmtp line: the first acts only on the FEC number, the
                // second on any listed format.
                ParseFecFmtp(value.substr(5), &out->media.back());
                ParseFormatFmtp(value.substr(5), &out->media.back());
            }
            if ((value == "sendonly" || value == "recvonly" || value == "inactive" ||
                 value == "sendrecv") &&
                !out->media.empty())
                out->media.back().direction = std::string(value);
            break;
        default: break;
        }
    }
    return !out->media.empty();
}

// Gives one reply per offered stream, in the offer's order, because the two sides pair streams by
// position. A stream we lack or share no codec with stays in the answer with port 0. Returns false
// when no audio codec is shared, though the answer is filled in even then.
bool AnswerSdp(const SdpDescription& offer, const SdpDescription& local, SdpDescription* answer) {
    *answer = SdpDescription();
    answer->address = local.address;
    bool audioAgreed = false;
    for (const SdpMedia& offered : offer.media) {
        // The answer's direction mirrors the offer's.
        std::string direction = offered.direction == "sendonly"   ? "recvonly"
                                : offered.direction == "recvonly" ? "sendonly"
                                                                  : offered.direction;
        SdpMedia reply{offered.kind, 0, {}, {}, direction};
        const SdpMedia* ours = nullptr;
        for (const SdpMedia& media : local.media)
            if (media.kind == offered.kind) ours = &media;
        if (ours && offered.port != 0) {
            // The outer loop follows the offer, so the far side's preference sets the order: an
            // offer of 8 then 0 is answered 8 then 0.
            for (const SdpFormat& format : offered.formats) {
                for (const SdpFormat& own : ours->formats) {
                    if (SameCodec(format, own)) {
                        // The number is the offer's and the rest is ours: H264 offered as 96 is
                        // answered as 96, with our own parameters.
                        reply.formats.push_back(
                            {format.payloadType, own.name, own.rate, own.channels, own.fmtp});
                        break;
                    }
                }
                // Video: the first common format only, so both sides send the one codec.
                if (offered.kind == "video" && !reply.formats.empty()) break;
            }
            if (!reply.formats.empty()) {
                // Worked case for a video stream we only receive: offered sendrecv is answered
                // recvonly, while offered recvonly mirrors to sendonly and becomes inactive.
                reply.port = ours->port;
                reply.fec = ours->fec;
                // A stream we only receive (no camera) narrows the mirrored direction.
                if (ours->direction == "recvonly")
                    reply.direction = reply.direction == "sendrecv" || reply.direction == "recvonly"
                                          ? "recvonly"
                                          : "inactive";
            }
        }
        // Key presses alone are no agreement. The name is tested as well as the number, because
        // the reply keeps the offer's number, which may differ from ours.
        for (const SdpFormat& format : reply.formats)
            if (offered.kind == "audio" && format.payloadType != kSdpTelephoneEventPayloadType &&
                format.name != "telephone-event")
                audioAgreed = true;
        answer->media.push_back(std::move(reply));
    }
    return audioAgreed;
}

}  // namespace sipstack
