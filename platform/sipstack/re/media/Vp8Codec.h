// VP8 on libvpx: a real-time encoder (one frame in, one frame out, key frames on request) and a
// decoder that reports a corrupt frame instead of showing it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sipstack/re/media/VideoCodec.h"

namespace sipstack::media {

class Vp8Encoder : public VideoEncoder {
public:
    // Null when libvpx refuses the size.
    static std::unique_ptr<Vp8Encoder> Create(int width, int height, int fps, int kbps);
    ~Vp8Encoder() override;
    Vp8Encoder(const Vp8Encoder&) = delete;
    Vp8Encoder& operator=(const Vp8Encoder&) = delete;

    // The coded frame (empty when the encoder dropped it); `key` tells whether it is a key frame.
    std::vector<uint8_t> Encode(const VideoFrame& frame, bool forceKey, bool* key) override;

private:
    struct State;
    explicit Vp8Encoder(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
    int64_t m_pts = 0;
};

class Vp8Decoder : public VideoDecoder {
public:
    static std::unique_ptr<Vp8Decoder> Create();
    ~Vp8Decoder() override;
    Vp8Decoder(const Vp8Decoder&) = delete;
    Vp8Decoder& operator=(const Vp8Decoder&) = delete;

    // False when the data does not decode (the frame is dropped; ask for a key frame). Frames
    // larger than 4096x4096 are refused.
    bool Decode(const uint8_t* data, size_t size, VideoFrame* out) override;

private:
    struct State;
    explicit Vp8Decoder(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

// A VP8 frame's first byte tells a key frame (bit 0 clear).
inline bool IsVp8KeyFrame(const uint8_t* data, size_t size) { return size >= 3 && (data[0] & 1) == 0; }

}  // namespace sipstack::media
