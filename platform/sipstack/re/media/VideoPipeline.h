// A call's video threads: the sender (camera -> encoder -> RTP payloads of at most 1200 bytes, 15
// frames a second, 90 kHz timestamps) and the receiver (complete frames from the stack thread's
// depacketizer -> decoder -> the first window's sink), in the route's codec (VP8, H.264, H.263).
// The preview goes to the second window's sink (mirrored when asked), or into a corner of the
// remote picture when both windows are one.
//
// The camera "pattern" is the built-in test picture; another name is a V4L2 camera (libv4l2,
// opened while the local video is open; the device may choose the size); none: nothing is sent. The remote video-open flag gates rendering, the local one the camera and
// sending (both read every frame). A lost or undecodable frame is dropped; the receiver skips
// delta frames until a key frame comes and asks for one (RTCP PLI). A key-frame request from the
// far side makes the next sent frame a key frame. Stop joins both threads (each waits at most
// one frame interval).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sipstack/re/media/PacketOutlet.h"
#include "platform/sipstack/re/media/PreviewCorner.h"
#include "platform/sipstack/re/media/VideoFrame.h"

namespace sipstack::media {

constexpr int kVideoFps = 15;
constexpr uint32_t kVideoClock = 90000;

struct VideoRoute {
    std::string camera;  // "pattern", a V4L2 camera's name, or none
    int width = 352, height = 288;
    int remoteWindow = 0, previewWindow = 0;
    bool preview = false, mirror = false;
    std::string codec = "VP8";  // SDP encoding name of a built codec
    int corner = 1;  // the preview's corner when both windows are one (PreviewCorner.h)
    uint8_t payloadType = 0;
    bool send = true;  // false: the far side receives no video from us
};

struct VideoCounts {
    uint64_t sent = 0;          // frames encoded and sent
    uint64_t shown = 0;         // frames decoded and handed to the sink
    uint64_t dropped = 0;       // frames lost or not decodable
    uint64_t keyRequests = 0;   // key frames we asked for
};

class VideoPipeline {
public:
    using Log = std::function<void(const std::string&)>;

    VideoPipeline(PacketOutlet* outlet, Log log);
    ~VideoPipeline() { Stop(); }
    VideoPipeline(const VideoPipeline&) = delete;
    VideoPipeline& operator=(const VideoPipeline&) = delete;

    bool Start(const VideoRoute& route);
    void Stop();
    void SetSending(bool on) { m_sending.store(on); }

    // Stack thread: a complete frame from the depacketizer; `lost` when frames were lost before it.
    void PutFrame(std::vector<uint8_t> frame, bool lost);
    // Stack thread: the far side asks for a key frame.
    void KeyFrameRequested() { m_forceKey.store(true); }
    VideoCounts Counts() const;

private:
    void SendLoop(VideoRoute route);
    void ReceiveLoop(VideoRoute route);
    // Waits for `until` or Stop; false when stopping.
    bool WaitUntil(std::chrono::steady_clock::time_point until);

    PacketOutlet* m_outlet;
    Log m_log;
    std::atomic<bool> m_sending{true};
    std::atomic<bool> m_forceKey{false};
    std::thread m_sender, m_receiver;
    int m_encodedWidth = 0, m_encodedHeight = 0;  // sender thread
    std::unique_ptr<PreviewCorner> m_corner;       // set by Start when both windows are one

    mutable std::mutex m_mutex;  // the stop flag, the frame queue and the counts
    std::condition_variable m_stopWake;   // the sender's pacing wait: Stop only
    std::condition_variable m_frameWake;  // the receiver: a frame or Stop
    bool m_stop = false;
    struct Incoming {
        std::vector<uint8_t> data;
        bool lost;
    };
    std::deque<Incoming> m_frames;
    VideoCounts m_counts;
};

}  // namespace sipstack::media
