/*
 * Binds each SDP codec name to its encoder and decoder factories, payload format and key frame
 * test. Callers look a codec up once with FindVideoCodec and reach the rest through the entry, so
 * a further codec needs its factories and a table row.
 */
#include <strings.h>

#include "platform/sipstack/re/media/H263Packets.h"
#include "platform/sipstack/re/media/H264Packets.h"
#include "platform/sipstack/re/media/LibavVideo.h"
#include "platform/sipstack/re/media/VideoCodec.h"
#include "platform/sipstack/re/media/Vp8Codec.h"
#include "platform/sipstack/re/media/Vp8Packets.h"

namespace sipstack::media {
namespace {

std::unique_ptr<VideoEncoder> MakeVp8Encoder(int width, int height, int fps, int kbps) {
    return Vp8Encoder::Create(width, height, fps, kbps);
}
std::unique_ptr<VideoDecoder> MakeVp8Decoder() {
    return Vp8Decoder::Create();
}
// The table's function type has no place for a codec kind, so these adapters fix it for the shared
// libav classes.
std::unique_ptr<VideoEncoder> MakeH264Encoder(int width, int height, int fps, int kbps) {
    return LibavEncoder::Create(LibavCodecKind::H264, width, height, fps, kbps);
}
std::unique_ptr<VideoDecoder> MakeH264Decoder() {
    return LibavDecoder::Create(LibavCodecKind::H264);
}
std::unique_ptr<VideoEncoder> MakeH263Encoder(int width, int height, int fps, int kbps) {
    return LibavEncoder::Create(LibavCodecKind::H263, width, height, fps, kbps);
}
std::unique_ptr<VideoDecoder> MakeH263Decoder() {
    return LibavDecoder::Create(LibavCodecKind::H263);
}

}  // namespace

const VideoCodec* FindVideoCodec(std::string_view sdpName) {
    // Static storage keeps the returned pointer valid after the call; callers do not own it.
    static const VideoCodec table[] = {
        {"VP8", MakeVp8Encoder, MakeVp8Decoder, Vp8Payload(), IsVp8KeyFrame},
        {"H264", MakeH264Encoder, MakeH264Decoder, H264Payload(), IsH264KeyFrame},
        {"H263-1998", MakeH263Encoder, MakeH263Decoder, H263Payload(), IsH263KeyFrame},
    };
    for (const VideoCodec& codec : table) {
        const std::string_view name = codec.sdpName;
        // Equal length is required first: it keeps strncasecmp within a view that may lack a
        // terminator, and stops "VP80" from matching "VP8" by its beginning.
        if (name.size() == sdpName.size() &&
            strncasecmp(name.data(), sdpName.data(), name.size()) == 0)
            return &codec;
    }
    return nullptr;
}

}  // namespace sipstack::media
