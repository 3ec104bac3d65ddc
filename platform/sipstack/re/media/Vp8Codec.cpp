/*
 * Wraps one libvpx context per encoder or decoder object and copies pictures between the packed
 * VideoFrame planes and libvpx's own. Create hands out an object only after its context has
 * opened, so Encode and Decode use the state without checking. The codec keeps reference pictures
 * between calls, so a stream's frames must go through one object in order, and nothing here locks.
 */
#include "platform/sipstack/re/media/Vp8Codec.h"

#include <vpx/vp8cx.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>
#include <vpx/vpx_encoder.h>

#include <algorithm>
#include <cstring>

namespace sipstack::media {
namespace {

constexpr int kMaxVideoSide = 4096;

// Goes row by row because libvpx rows may be longer than the picture is wide; the padding is not
// copied.
void CopyPlane(uint8_t* to, int toStride, const uint8_t* from, int fromStride, int width, int height) {
    for (int y = 0; y < height; ++y)
        std::memcpy(to + static_cast<size_t>(y) * toStride, from + static_cast<size_t>(y) * fromStride,
                    static_cast<size_t>(width));
}

}  // namespace

struct Vp8Encoder::State {
    vpx_codec_ctx_t codec{};
    vpx_image_t image{};
    bool open = false;
    int width = 0, height = 0;
};

struct Vp8Decoder::State {
    vpx_codec_ctx_t codec{};
    bool open = false;
};

Vp8Encoder::Vp8Encoder(std::unique_ptr<State> state) : m_state(std::move(state)) {}

Vp8Encoder::~Vp8Encoder() {
    if (m_state->open) vpx_codec_destroy(&m_state->codec);
    vpx_img_free(&m_state->image);
}

std::unique_ptr<Vp8Encoder> Vp8Encoder::Create(int width, int height, int fps, int kbps) {
    if (width < 2 || height < 2 || width > kMaxVideoSide || height > kMaxVideoSide || width % 2 ||
        height % 2 || fps < 1)
        return nullptr;
    auto state = std::make_unique<State>();
    vpx_codec_enc_cfg_t cfg;
    if (vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &cfg, 0)) return nullptr;
    cfg.g_w = static_cast<unsigned>(width);
    cfg.g_h = static_cast<unsigned>(height);
    // One tick is one frame, which matches the pts step of one in Encode.
    cfg.g_timebase = {1, fps};
    cfg.rc_target_bitrate = static_cast<unsigned>(kbps);
    cfg.rc_end_usage = VPX_CBR;
    // No look-ahead: a picture comes out in the call that put it in.
    cfg.g_lag_in_frames = 0;
    cfg.g_error_resilient = VPX_ERROR_RESILIENT_DEFAULT;
    cfg.g_threads = 1;
    cfg.kf_mode = VPX_KF_AUTO;
    // The longest run without a key frame is ten seconds' worth: 150 frames at 15 a second.
    cfg.kf_max_dist = static_cast<unsigned>(fps * 10);
    // Zero turns off frame dropping by the rate control.
    cfg.rc_dropframe_thresh = 0;
    if (vpx_codec_enc_init(&state->codec, vpx_codec_vp8_cx(), &cfg, 0)) return nullptr;
    state->open = true;
    vpx_codec_control(&state->codec, VP8E_SET_CPUUSED, 8);
    vpx_codec_control(&state->codec, VP8E_SET_STATIC_THRESHOLD, 0);
    if (!vpx_img_alloc(&state->image, VPX_IMG_FMT_I420, static_cast<unsigned>(width),
                       static_cast<unsigned>(height), 16)) {
        // No Vp8Encoder exists yet whose destructor would close the codec, so it is closed here.
        vpx_codec_destroy(&state->codec);
        return nullptr;
    }
    state->width = width;
    state->height = height;
    return std::unique_ptr<Vp8Encoder>(new Vp8Encoder(std::move(state)));
}

std::vector<uint8_t> Vp8Encoder::Encode(const VideoFrame& frame, bool forceKey, bool* key) {
    *key = false;
    std::vector<uint8_t> out;
    // The image planes have the size given to Create, and the copies below read width * height * 3
    // / 2 bytes: 152064 for 352x288.
    if (frame.width != m_state->width || frame.height != m_state->height ||
        frame.data.size() < frame.LumaSize() * 3 / 2)
        return out;
    vpx_image_t& img = m_state->image;
    CopyPlane(img.planes[0], img.stride[0], frame.Y(), frame.width, frame.width, frame.height);
    CopyPlane(img.planes[1], img.stride[1], frame.U(), frame.width / 2, frame.width / 2, frame.height / 2);
    CopyPlane(img.planes[2], img.stride[2], frame.V(), frame.width / 2, frame.width / 2, frame.height / 2);
    if (vpx_codec_encode(&m_state->codec, &img, m_pts++, 1, forceKey ? VPX_EFLAG_FORCE_KF : 0,
                         VPX_DL_REALTIME))
        return out;
    vpx_codec_iter_t iter = nullptr;
    while (const vpx_codec_cx_pkt_t* pkt = vpx_codec_get_cx_data(&m_state->codec, &iter)) {
        // Other packet kinds, such as statistics, carry no frame bytes.
        if (pkt->kind != VPX_CODEC_CX_FRAME_PKT) continue;
        const auto* bytes = static_cast<const uint8_t*>(pkt->data.frame.buf);
        out.insert(out.end(), bytes, bytes + pkt->data.frame.sz);
        if (pkt->data.frame.flags & VPX_FRAME_IS_KEY) *key = true;
    }
    return out;
}

Vp8Decoder::Vp8Decoder(std::unique_ptr<State> state) : m_state(std::move(state)) {}

Vp8Decoder::~Vp8Decoder() {
    if (m_state->open) vpx_codec_destroy(&m_state->codec);
}

std::unique_ptr<Vp8Decoder> Vp8Decoder::Create() {
    auto state = std::make_unique<State>();
    vpx_codec_dec_cfg_t cfg{};
    cfg.threads = 1;
    if (vpx_codec_dec_init(&state->codec, vpx_codec_vp8_dx(), &cfg, 0)) return nullptr;
    state->open = true;
    return std::unique_ptr<Vp8Decoder>(new Vp8Decoder(std::move(state)));
}

bool Vp8Decoder::Decode(const uint8_t* data, size_t size, VideoFrame* out) {
    // libvpx takes the size as an unsigned int, so a larger one would be cut by the cast below.
    if (size == 0 || size > UINT32_MAX) return false;
    // Checked before decoding, so that an oversized picture is refused before libvpx sets up
    // buffers for it. The mask drops the two scaling bits above each size: bytes 0x60 0x01 give
    // 0x160 = 352.
    if (IsVp8KeyFrame(data, size) && size >= 10) {
        // Key frame header: start code, then 14-bit width and height.
        const int width = (data[6] | data[7] << 8) & 0x3FFF;
        const int height = (data[8] | data[9] << 8) & 0x3FFF;
        if (width > kMaxVideoSide || height > kMaxVideoSide) return false;
    }
    if (vpx_codec_decode(&m_state->codec, data, static_cast<unsigned>(size), nullptr, 0)) return false;
    // libvpx can report success for a damaged frame, so the flag is asked for separately.
    int corrupt = 0;
    if (vpx_codec_control(&m_state->codec, VP8D_GET_FRAME_CORRUPTED, &corrupt) == VPX_CODEC_OK && corrupt)
        return false;
    vpx_codec_iter_t iter = nullptr;
    const vpx_image_t* img = vpx_codec_get_frame(&m_state->codec, &iter);
    // Null means the data gave no picture to show; odd sizes do not fit the half-size chroma
    // planes of VideoFrame.
    if (!img || img->fmt != VPX_IMG_FMT_I420 || img->d_w % 2 || img->d_h % 2) return false;
    *out = VideoFrame::Blank(static_cast<int>(img->d_w), static_cast<int>(img->d_h));
    const int w = out->width, h = out->height;
    CopyPlane(out->Y(), w, img->planes[0], img->stride[0], w, h);
    CopyPlane(out->U(), w / 2, img->planes[1], img->stride[1], w / 2, h / 2);
    CopyPlane(out->V(), w / 2, img->planes[2], img->stride[2], w / 2, h / 2);
    return true;
}

}  // namespace sipstack::media
