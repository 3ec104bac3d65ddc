/*
 * Encodes and decodes video through libavcodec behind the stack's own encoder and decoder
 * interfaces. Each Create sets up and opens a codec context and returns null if a step fails;
 * Encode and Decode then reuse that context with one frame and one packet for every call. Pictures
 * are copied plane by plane between VideoFrame's tight rows and libavcodec's wider ones. As calls
 * on one object share this state without a lock, they must not overlap.
 */
#include "platform/sipstack/re/media/LibavVideo.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <cstring>
#include <mutex>

namespace sipstack::media {
namespace {

constexpr int kMaxLibavSide = 4096;

// libavcodec writes its diagnostics to stderr by default; the stack reports errors itself.
void QuietLibav() {
    // The log level belongs to the whole process, so it is set once, however many codecs are
    // created and on whichever threads.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// Goes row by row because the strides may differ; a single copy of the plane would shift each row
// by the padding of those before it.
void CopyLibavPlane(uint8_t* to, int toStride, const uint8_t* from, int fromStride, int width,
                    int height) {
    for (int y = 0; y < height; ++y)
        std::memcpy(to + static_cast<size_t>(y) * toStride,
                    from + static_cast<size_t>(y) * fromStride, static_cast<size_t>(width));
}

bool ConfigureEncoder(LibavCodecKind kind, AVCodecContext* ctx) {
    if (kind == LibavCodecKind::H264) {
        return av_opt_set(ctx->priv_data, "preset", "veryfast", 0) == 0 &&
               av_opt_set(ctx->priv_data, "tune", "zerolatency", 0) == 0 &&
               av_opt_set(ctx->priv_data, "profile", "baseline", 0) == 0 &&
               av_opt_set_int(ctx->priv_data, "forced-idr", 1, 0) == 0;
    }
    ctx->qmax = 12;  // coarser quantisers leave the rate below its target and blur the picture
    // H.263+ custom sizes: multiples of 4 up to 2048x1152.
    return ctx->width % 4 == 0 && ctx->height % 4 == 0 && ctx->width <= 2048 && ctx->height <= 1152;
}

}  // namespace

// A codec context with its picture and packet.
struct LibavObjects {
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    LibavObjects() = default;
    LibavObjects(const LibavObjects&) = delete;
    LibavObjects& operator=(const LibavObjects&) = delete;
    // The free functions accept null pointers, so this also cleans up after an Allocate that got
    // only part of its objects.
    ~LibavObjects() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&ctx);
    }
    bool Allocate(const AVCodec* codec) {
        ctx = avcodec_alloc_context3(codec);
        frame = av_frame_alloc();
        packet = av_packet_alloc();
        return ctx && frame && packet;
    }
};

struct LibavEncoder::State : LibavObjects {
    // The next picture's time in units of the context's time_base, which is one frame: at 30 fps,
    // picture 60 stands for second 2. It counts encoded pictures, not the time of capture.
    int64_t pts = 0;
};

struct LibavDecoder::State : LibavObjects {
    std::vector<uint8_t> input;  // the frame with libavcodec's zeroed padding
};

LibavEncoder::LibavEncoder(std::unique_ptr<State> state) : m_state(std::move(state)) {}
LibavEncoder::~LibavEncoder() = default;

std::unique_ptr<LibavEncoder> LibavEncoder::Create(LibavCodecKind kind, int width, int height,
                                                   int fps, int kbps) {
    if (width < 16 || height < 16 || width > kMaxLibavSide || height > kMaxLibavSide || width % 2 ||
        height % 2 || fps < 1 || kbps < 1)
        return nullptr;
    QuietLibav();
    // H.264 is looked up by name because ConfigureEncoder sets options that belong to libx264;
    // another H.264 encoder could refuse them.
    const AVCodec* codec = kind == LibavCodecKind::H264 ? avcodec_find_encoder_by_name("libx264")
                                                        : avcodec_find_encoder(AV_CODEC_ID_H263P);
    if (!codec) return nullptr;
    auto state = std::make_unique<State>();
    if (!state->Allocate(codec)) return nullptr;
    AVCodecContext* ctx = state->ctx;
    ctx->width = width;
    ctx->height = height;
    ctx->time_base = AVRational{1, fps};
    ctx->framerate = AVRational{fps, 1};
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->bit_rate = int64_t{kbps} * 1000;
    ctx->rc_max_rate = ctx->bit_rate;
    // The rate control buffer holds one second at the target rate, 500000 bits at 500 kbps, which
    // bounds how far a large picture can exceed the rate.
    ctx->rc_buffer_size = static_cast<int>(ctx->bit_rate);
    // Without a request, a key frame comes after at most ten seconds, or 300 pictures at 30 fps.
    ctx->gop_size = fps * 10;
    ctx->max_b_frames = 0;
    ctx->thread_count = 1;
    if (!ConfigureEncoder(kind, ctx) || avcodec_open2(ctx, codec, nullptr) < 0) return nullptr;
    state->frame->format = AV_PIX_FMT_YUV420P;
    state->frame->width = width;
    state->frame->height = height;
    // The buffer's size follows from the format, width and height, so these have to be set first.
    if (av_frame_get_buffer(state->frame, 0) < 0) return nullptr;
    return std::unique_ptr<LibavEncoder>(new LibavEncoder(std::move(state)));
}

std::vector<uint8_t> LibavEncoder::Encode(const VideoFrame& frame, bool forceKey, bool* key) {
    *key = false;
    std::vector<uint8_t> out;
    AVCodecContext* ctx = m_state->ctx;
    AVFrame* picture = m_state->frame;
    // The encoder may still hold a reference to the last picture's buffer; making the frame
    // writable gives it a fresh buffer in that case instead of changing data in use.
    if (frame.width != ctx->width || frame.height != ctx->height ||
        frame.data.size() < frame.LumaSize() * 3 / 2 || av_frame_make_writable(picture) < 0)
        return out;
    const int w = frame.width, h = frame.height;
    CopyLibavPlane(picture->data[0], picture->linesize[0], frame.Y(), w, w, h);
    CopyLibavPlane(picture->data[1], picture->linesize[1], frame.U(), w / 2, w / 2, h / 2);
    CopyLibavPlane(picture->data[2], picture->linesize[2], frame.V(), w / 2, w / 2, h / 2);
    picture->pts = m_state->pts++;
    picture->pict_type = forceKey ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (avcodec_send_frame(ctx, picture) < 0) return out;
    // One picture may give no packet, and then the result is empty although nothing failed.
    while (avcodec_receive_packet(ctx, m_state->packet) == 0) {
        out.insert(out.end(), m_state->packet->data, m_state->packet->data + m_state->packet->size);
        if (m_state->packet->flags & AV_PKT_FLAG_KEY) *key = true;
        av_packet_unref(m_state->packet);
    }
    return out;
}

LibavDecoder::LibavDecoder(std::unique_ptr<State> state) : m_state(std::move(state)) {}
LibavDecoder::~LibavDecoder() = default;

std::unique_ptr<LibavDecoder> LibavDecoder::Create(LibavCodecKind kind) {
    QuietLibav();
    const AVCodec* codec =
        avcodec_find_decoder(kind == LibavCodecKind::H264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_H263);
    if (!codec) return nullptr;
    auto state = std::make_unique<State>();
    if (!state->Allocate(codec)) return nullptr;
    // Frame threading would hold back pictures, while Decode expects each one from the same call
    // that sends its data.
    state->ctx->thread_count = 1;
    state->ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    // This limits the area, 16777216 pixels, not each side.
    state->ctx->max_pixels = int64_t{kMaxLibavSide} * kMaxLibavSide;
    if (avcodec_open2(state->ctx, codec, nullptr) < 0) return nullptr;
    return std::unique_ptr<LibavDecoder>(new LibavDecoder(std::move(state)));
}

bool LibavDecoder::Decode(const uint8_t* data, size_t size, VideoFrame* out) {
    if (size == 0 || size > INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE) return false;
    m_state->input.assign(data, data + size);
    // libavcodec's bit readers may run past the end of the data, so the input is copied to a
    // buffer with zeroed bytes after it.
    m_state->input.resize(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    AVPacket* packet = m_state->packet;
    packet->data = m_state->input.data();
    packet->size = static_cast<int>(size);
    const int sent = avcodec_send_packet(m_state->ctx, packet);
    // The packet only borrows `input`; clearing it leaves no pointer into a buffer that the next
    // call may reallocate.
    packet->data = nullptr;
    packet->size = 0;
    if (sent < 0) return false;
    AVFrame* picture = m_state->frame;
    bool shown = false;
    // One picture per frame; a later one (never with low delay) replaces it.
    while (avcodec_receive_frame(m_state->ctx, picture) == 0) {
        // libavcodec can return a damaged picture with its gaps concealed, so success of the call
        // alone is not enough. The two formats share one plane layout, and even sides keep the
        // halved chroma sizes exact.
        shown = !picture->decode_error_flags && !(picture->flags & AV_FRAME_FLAG_CORRUPT) &&
                (picture->format == AV_PIX_FMT_YUV420P || picture->format == AV_PIX_FMT_YUVJ420P) &&
                picture->width % 2 == 0 && picture->height % 2 == 0 && picture->width > 0 &&
                picture->height > 0;
        if (shown) {
            *out = VideoFrame::Blank(picture->width, picture->height);
            const int w = out->width, h = out->height;
            CopyLibavPlane(out->Y(), w, picture->data[0], picture->linesize[0], w, h);
            CopyLibavPlane(out->U(), w / 2, picture->data[1], picture->linesize[1], w / 2, h / 2);
            CopyLibavPlane(out->V(), w / 2, picture->data[2], picture->linesize[2], w / 2, h / 2);
        }
        av_frame_unref(picture);
    }
    return shown;
}

}  // namespace sipstack::media
