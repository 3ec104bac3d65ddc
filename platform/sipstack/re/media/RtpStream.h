// One RTP/RTCP socket pair of a call on libre, owned by the stack thread.
//
// Receiving: datagrams pass a libre UDP helper first, which drops (and counts) every one not
// from the remote RTP or RTCP address of the SDP; RTP packets then go to the receive handler on
// the stack thread. Sending: media threads queue payloads (Send, any thread); libre's mqueue
// wakes the stack thread, which sends them. Close (stack thread) ends the sockets; the media
// threads that send must have ended before.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sipstack/re/media/FecReceiver.h"
#include "platform/sipstack/re/media/FecSender.h"
#include "platform/sipstack/re/media/LossSimulator.h"
#include "platform/sipstack/re/media/PacketOutlet.h"

struct rtp_sock;
struct udp_helper;
struct mqueue;
struct sa;
struct mbuf;
struct rtp_header;
struct rtcp_msg;

namespace sipstack::media {

struct RtpStreamCounts {
    uint64_t sent = 0;
    uint64_t received = 0;
    uint64_t foreign = 0;  // datagrams from other addresses, dropped
    uint64_t simulatedLoss = 0;
    uint64_t networkReceived = 0;  // data packets that came (after the simulator), not rebuilt
    uint64_t expected = 0;         // data packets the sequence numbers account for
    uint64_t bytes = 0;            // payload bytes received
    double jitterMs = 0;           // RFC 3550 interarrival jitter of the media payload type
    int peerLossPercent = -1;      // from the far side's last reception report; -1 none yet
    double secondsReceiving = 0;
    uint64_t fecSent = 0;
    uint64_t pliSent = 0, pliReceived = 0;
    FecCounts fec;
};

class RtpStream : public PacketOutlet {
public:
    // Payload of a received RTP packet (stack thread).
    using ReceiveHandler =
        std::function<void(uint16_t seq, uint8_t payloadType, bool marker, uint32_t timestamp,
                           const uint8_t* payload, size_t size)>;

    // Binds RTP (even port) and RTCP (the next) on `ip` within [first, last]; (0, 0) takes the
    // system's ephemeral range. Null on failure. Stack thread.
    static std::unique_ptr<RtpStream> Open(const std::string& ip, int first, int last);
    ~RtpStream() override;

    int Port() const;
    // The far side's RTP address; RTCP is its next port. Starts RTCP. Stack thread.
    bool SetRemote(const std::string& ip, int port, ReceiveHandler handler);
    // FEC of our sending and of the far side's, as the two descriptions state them; a loss
    // simulator in front of the receiving side (0 % off). Before SetRemote. Stack thread.
    void ConfigureFec(const FecParams& send, const FecParams& receive);
    void SimulateLoss(int percent, uint32_t seed);
    // The media payload type and its clock, for the jitter.
    void SetMediaClock(uint8_t payloadType, int rate) {
        m_mediaPayloadType = payloadType;
        m_mediaRate = rate;
    }
    void Send(uint8_t payloadType, bool marker, uint32_t timestamp,
              std::vector<uint8_t> payload) override;
    // Asks the far side for a key frame (RTCP PLI); any thread.
    void RequestKeyFrame() override;
    // Called (stack thread) when the far side asks us for a key frame. Before SetRemote.
    void OnKeyFrameRequest(std::function<void()> handler) { m_keyFrameRequested = std::move(handler); }
    RtpStreamCounts Counts() const;

    // libre handlers.
    bool OnDatagram(const ::sa* src, ::mbuf* mb, bool rtcp);
    void OnRtp(const ::rtp_header* hdr, ::mbuf* mb);
    void OnRtcp(const ::rtcp_msg* msg);
    void OnOutbox();

private:
    RtpStream() = default;
    void DeliverRebuilt(const std::vector<uint8_t>& packet);
    struct Outgoing {
        uint8_t payloadType;
        bool marker;
        uint32_t timestamp;
        std::vector<uint8_t> payload;
    };

    struct ::rtp_sock* m_rtp = nullptr;
    ::udp_helper* m_rtpFilter = nullptr;
    ::udp_helper* m_rtcpFilter = nullptr;
    ::mqueue* m_wake = nullptr;
    std::unique_ptr<::sa> m_remoteRtp, m_remoteRtcp;
    bool m_remoteSet = false;
    ReceiveHandler m_handler;
    std::function<void()> m_keyFrameRequested;
    uint32_t m_remoteSsrc = 0;
    bool m_pliWanted = false;  // under m_mutex
    std::unique_ptr<FecSender> m_fecSender;
    std::unique_ptr<FecReceiver> m_fecReceiver;
    LossSimulator m_loss;
    uint8_t m_mediaPayloadType = 0;
    int m_mediaRate = 8000;
    bool m_anyData = false;
    int64_t m_extHighest = 0, m_extFirst = 0;
    bool m_anyArrival = false;
    double m_lastArrival = 0;  // seconds
    uint32_t m_lastTimestamp = 0;
    double m_firstArrival = 0;

    mutable std::mutex m_mutex;  // the outbox and the counts
    std::deque<Outgoing> m_outbox;
    RtpStreamCounts m_counts;
};

}  // namespace sipstack::media
