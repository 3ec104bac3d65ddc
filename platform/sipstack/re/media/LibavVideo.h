// H.264 and H.263 on libavcodec: a real-time encoder (H.264: libx264, constrained baseline, no
// B-frames, parameter sets before every IDR, Annex B output; H.263: the h263p encoder, H.263+
// with custom picture sizes in multiples of 4 up to 2048x1152) and a decoder (one frame in, one
// picture out, no delay) that reports a frame with errors instead of showing it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sipstack/re/media/VideoCodec.h"

namespace sipstack::media {

enum class LibavCodecKind { H264, H263 };

class LibavEncoder : public VideoEncoder {
public:
    // Null when the encoder is missing or refuses the size.
    static std::unique_ptr<LibavEncoder> Create(LibavCodecKind kind, int width, int height, int fps,
                                                int kbps);
    ~LibavEncoder() override;
    LibavEncoder(const LibavEncoder&) = delete;
    LibavEncoder& operator=(const LibavEncoder&) = delete;

    std::vector<uint8_t> Encode(const VideoFrame& frame, bool forceKey, bool* key) override;

private:
    struct State;
    explicit LibavEncoder(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

class LibavDecoder : public VideoDecoder {
public:
    static std::unique_ptr<LibavDecoder> Create(LibavCodecKind kind);
    ~LibavDecoder() override;
    LibavDecoder(const LibavDecoder&) = delete;
    LibavDecoder& operator=(const LibavDecoder&) = delete;

    // Pictures over 4096x4096 pixels are refused.
    bool Decode(const uint8_t* data, size_t size, VideoFrame* out) override;

private:
    struct State;
    explicit LibavDecoder(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

}  // namespace sipstack::media
