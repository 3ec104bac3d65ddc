/*
 * Moves one call's video both ways on two threads, each working from its own copy of the route.
 * Outgoing pictures pass through preview, encoder and packetizer to the outlet; incoming frames
 * wait in a bounded queue that PutFrame fills and the receive loop empties into decoder and sink.
 * One mutex covers the stop flag, queue and counts, and is not held while coding, decoding or
 * sending. m_corner has no lock: it is replaced only while neither thread runs.
 */
#include "platform/sipstack/re/media/VideoPipeline.h"

#include <algorithm>
#include <chrono>

#include "platform/sipstack/re/media/PatternCamera.h"
#include "platform/sipstack/re/media/V4l2Cameras.h"
#include "platform/sipstack/re/media/VideoSinks.h"
#include "platform/sipstack/re/media/VideoCodec.h"
#include "platform/sipstack/re/media/VideoDepacketizer.h"

namespace sipstack::media {
namespace {

constexpr size_t kMaxQueuedFrames = 8;  // older frames are dropped when the receiver lags

// 352x288 gives 101376 / 200 = 506 kbit/s; 160x120 would give 96 and is raised to 200; 1920x1088
// would give 10444 and is cut to 2500.
int VideoKbps(int width, int height) { return std::clamp(width * height / 200, 200, 2500); }

// Reverses each row of the three planes in a copy, so the encoder still gets the picture
// unmirrored.
VideoFrame Mirrored(const VideoFrame& frame) {
    VideoFrame out = frame;
    auto flip = [](uint8_t* plane, int width, int height) {
        for (int y = 0; y < height; ++y) std::reverse(plane + static_cast<size_t>(y) * width, plane + static_cast<size_t>(y + 1) * width);
    };
    flip(out.Y(), out.width, out.height);
    flip(out.U(), out.width / 2, out.height / 2);
    flip(out.V(), out.width / 2, out.height / 2);
    return out;
}

}  // namespace

VideoPipeline::VideoPipeline(PacketOutlet* outlet, Log log) : m_outlet(outlet), m_log(std::move(log)) {}

bool VideoPipeline::Start(const VideoRoute& route) {
    // The old threads must be joined first: assigning to a joinable std::thread ends the program,
    // and they still read m_corner. A refused route therefore leaves the pipeline stopped.
    Stop();
    // Both loops dereference the codec lookup unchecked and rely on this test. Odd sizes are
    // refused because the chroma planes are half size.
    if (!FindVideoCodec(route.codec) || route.width < 16 || route.height < 16 || route.width > 1920 ||
        route.height > 1088 || route.width % 2 || route.height % 2)
        return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = false;
        // Frames of the previous route must not reach the new decoder; the counts run on across
        // restarts.
        m_frames.clear();
    }
    m_corner = route.preview && route.previewWindow == route.remoteWindow
                   ? std::make_unique<PreviewCorner>(route.corner, route.mirror) : nullptr;
    m_sender = std::thread(&VideoPipeline::SendLoop, this, route);
    m_receiver = std::thread(&VideoPipeline::ReceiveLoop, this, route);
    return true;
}

void VideoPipeline::Stop() {
    {
        // Setting the flag under the mutex keeps a thread from testing it, missing the notify and
        // then sleeping. The joins come after the lock is released, since both threads take it.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_stopWake.notify_all();
    m_frameWake.notify_all();
    if (m_sender.joinable()) m_sender.join();
    if (m_receiver.joinable()) m_receiver.join();
}

void VideoPipeline::PutFrame(std::vector<uint8_t> frame, bool lost) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_frames.size() >= kMaxQueuedFrames) {
            m_frames.pop_front();
            lost = true;
            ++m_counts.dropped;
        }
        m_frames.push_back({std::move(frame), lost});
    }
    m_frameWake.notify_one();  // the receiver alone, not the sender pacing its frames
}

VideoCounts VideoPipeline::Counts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_counts;
}

bool VideoPipeline::WaitUntil(std::chrono::steady_clock::time_point until) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_stopWake.wait_until(lock, until, [this] { return m_stop; });
    return !m_stop;
}

void VideoPipeline::SendLoop(VideoRoute route) {
    if (!route.send) return;  // no camera, or the far side does not receive: receive only
    const bool pattern = route.camera == "pattern";
    std::unique_ptr<V4l2Camera> camera;
    const VideoCodec& codec = *FindVideoCodec(route.codec);
    std::unique_ptr<VideoEncoder> encoder;
    const auto interval = std::chrono::microseconds(1000000 / kVideoFps);
    const auto start = std::chrono::steady_clock::now();
    auto next = start;
    unsigned number = 0;
    bool first = true;
    while (WaitUntil(next)) {
        // Steps from the schedule, not from the clock, so a slow frame does not shift the later
        // ones.
        next += interval;
        if (!VideoOpen().local.load()) {
            camera.reset();  // closed while the local video is off
            first = true;    // the far side gets a key frame when it opens again
            continue;
        }
        VideoFrame picture;
        if (pattern) {
            picture = PatternFrame(route.width, route.height, number++);
        } else {
            if (!camera) camera = V4l2Camera::Open(route.camera, route.width, route.height);
            if (!camera) {
                if (m_log) m_log("video camera " + route.camera + " did not open");
                return;
            }
            if (!camera->Read(&picture, 1000 / kVideoFps)) continue;
        }
        // The preview comes before the m_sending test, so it keeps running while sending is off.
        if (m_corner)
            m_corner->Keep(picture);
        else if (route.preview)
            DeliverVideoFrame(route.previewWindow, route.mirror ? Mirrored(picture) : picture);
        if (!m_sending.load()) continue;
        // The camera may deliver another size than the route asks for, so the encoder is built for
        // the picture itself.
        if (!encoder || picture.width != m_encodedWidth || picture.height != m_encodedHeight) {
            encoder = codec.makeEncoder(picture.width, picture.height, kVideoFps,
                                        VideoKbps(picture.width, picture.height));
            m_encodedWidth = picture.width;
            m_encodedHeight = picture.height;
            first = true;
            if (!encoder) {
                if (m_log) m_log("video encoder " + route.codec + " refused " + std::to_string(picture.width) +
                                 "x" + std::to_string(picture.height));
                return;
            }
        }
        // 90 kHz from the start of sending.
        const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(next - interval - start);
        // Microseconds times 9 / 100 are 90 kHz ticks, taken from the scheduled time: a frame due
        // at 66666 us gets 5999, the next at 133332 us gets 11999. The cast wraps as RTP
        // timestamps do.
        const auto timestamp = static_cast<uint32_t>(elapsed.count() * 9 / 100);
        bool key = false;
        std::vector<uint8_t> coded = encoder->Encode(picture, first || m_forceKey.exchange(false), &key);
        // `first` stays set here, so a key frame still owed is asked for again on the next tick.
        if (coded.empty()) continue;
        first = false;
        std::vector<std::vector<uint8_t>> payloads =
            codec.payload.Packetize(coded.data(), coded.size(), kMaxVideoPayload);
        for (size_t i = 0; i < payloads.size(); ++i)
            m_outlet->Send(route.payloadType, i + 1 == payloads.size(), timestamp, std::move(payloads[i]));
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_counts.sent;
    }
}

void VideoPipeline::ReceiveLoop(VideoRoute route) {
    const VideoCodec& codec = *FindVideoCodec(route.codec);
    std::unique_ptr<VideoDecoder> decoder = codec.makeDecoder();
    if (!decoder) return;
    bool needKey = true;
    VideoFrame picture;
    while (true) {
        Incoming frame;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_frameWake.wait(lock, [this] { return m_stop || !m_frames.empty(); });
            if (m_stop) return;
            // Taken out under the lock but decoded outside it, so PutFrame does not wait for the
            // decoder.
            frame = std::move(m_frames.front());
            m_frames.pop_front();
        }
        const bool key = codec.isKeyFrame(frame.data.data(), frame.data.size());
        bool shown = false;
        if (frame.lost) needKey = true;
        // After a loss only a key frame reaches the decoder; one that arrives with `lost` set is
        // still decoded, since it needs no earlier frame.
        if ((key || !needKey) && decoder->Decode(frame.data.data(), frame.data.size(), &picture)) {
            needKey = false;
            shown = true;
            // Decoding goes on while the remote video is closed, so delta frames still have their
            // references when it opens.
            if (VideoOpen().remote.load()) {
                if (m_corner) m_corner->DrawInto(&picture);
                DeliverVideoFrame(route.remoteWindow, picture);
            }
        } else {
            needKey = true;
        }
        if (!shown) m_outlet->RequestKeyFrame();
        std::lock_guard<std::mutex> lock(m_mutex);
        if (shown) {
            ++m_counts.shown;
        } else {
            ++m_counts.dropped;
            ++m_counts.keyRequests;
        }
    }
}

}  // namespace sipstack::media
