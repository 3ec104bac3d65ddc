// Session descriptions of the real stack: our offer from the codec masks, a bounded parser of the
// far side's description, and the answer to an offer.
//
// Payload types: RFC 3551 for PCMU 0, PCMA 8, G.729 18; dynamic 97 iLBC, 98 Speex, 99 H.264
// (packetization mode 1), 100 Opus, 102 VP8, 103 H.263 as "H263-1998". Only codecs the stack
// builds are offered or answered (iLBC never: Debian has no encoder), video in the order H.264,
// H.263, VP8. An audio mask of 0 means Opus, PCMU and PCMA; a video mask of 0 VP8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sipstack {

struct SdpFormat {
    int payloadType = 0;
    std::string name;  // as in the rtpmap line ("PCMU", "H264")
    int rate = 0;
    int channels = 0;  // 0: not written
    std::string fmtp;  // the format's "a=fmtp" parameters; "" none
};

// The FEC its sender applies to a stream: "a=rtpmap:127 rs-fec/CLOCK" and
// "a=fmtp:127 k=K;m=M;i=0|1"; k 0 when the stream has none.
struct SdpFec {
    int k = 0, m = 0;
    bool interleaved = false;
};

struct SdpMedia {
    std::string kind;  // "audio", "video", or what the far side sent
    int port = 0;
    std::vector<SdpFormat> formats;
    SdpFec fec;
    std::string direction = "sendrecv";  // "sendonly", "recvonly", "inactive"
};

struct SdpDescription {
    std::string address;
    std::vector<SdpMedia> media;
};

// Limits of the parser: larger texts or more entries are refused.
constexpr size_t kSdpMaxText = 8192;
constexpr size_t kSdpMaxMedia = 8;
constexpr size_t kSdpMaxFormats = 32;
constexpr int kSdpFecPayloadType = 127;
constexpr int kSdpTelephoneEventPayloadType = 101;  // "telephone-event/8000", with every audio offer

// The value of `key` in fmtp parameters ("a=1;b=2"); "" when absent.
std::string SdpFmtpValue(const std::string& fmtp, std::string_view key);
// False for a format we cannot send in: H.264 other than packetization mode 1.
bool SdpFormatUsable(const SdpFormat& format);

// The codec mask bits the stack builds (audio, video).
int BuiltAudioCodecs();
int BuiltVideoCodecs();

// Our media: audio from `audioMask`, video from `videoMask` when `withVideo`; only built codecs.
SdpDescription LocalSdp(int audioMask, int videoMask, bool withVideo, const std::string& address,
                        int audioPort, int videoPort);
// The text of a description (session id and version given).
std::string FormatSdp(const SdpDescription& sdp, uint64_t sessionId);
// False for a text that is too large, has too many entries or no "m=" line.
bool ParseSdp(std::string_view text, SdpDescription* out);
// Our answer to `offer`: per offered stream our formats that it offers too (in its order; for
// video only the first) and our FEC for it; a stream without a common format gets port 0. False when no audio format is
// common.
bool AnswerSdp(const SdpDescription& offer, const SdpDescription& local, SdpDescription* answer);

}  // namespace sipstack
