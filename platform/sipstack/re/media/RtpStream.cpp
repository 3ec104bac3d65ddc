/*
 * Carries one call's RTP and RTCP between the network and the media code. An incoming datagram
 * meets OnDatagram first, which drops, consumes or counts it; what it lets through is parsed by
 * libre and comes back in OnRtp or OnRtcp, while packets rebuilt by FEC enter OnRtp through
 * DeliverRebuilt. Outgoing payloads wait in m_outbox until the mqueue wake runs OnOutbox on the
 * stack thread, the place where the sockets are written. m_mutex guards the outbox, the key frame
 * flag and the counts, and is released before handlers run. Until SetRemote succeeds, everything
 * received is foreign and everything queued is discarded.
 */
#include "platform/sipstack/re/media/RtpStream.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <fstream>

#include "platform/sipstack/re/LibRe.h"

namespace sipstack::media {
namespace {

constexpr int kFilterLayer = 0;
constexpr size_t kMaxOutbox = 256;  // 5 s of 20 ms frames; older ones are dropped

// Keeps the preset range unless the file yields two ordered ports, so an unreadable or malformed
// file still leaves a usable range.
void EphemeralRange(int* first, int* last) {
    *first = 32768;
    *last = 60999;
    std::ifstream in("/proc/sys/net/ipv4/ip_local_port_range");
    int a = 0, b = 0;
    if (in >> a >> b && a > 0 && b > a && b <= 65535) {
        *first = a;
        *last = b;
    }
}

// For libre's UDP helpers, true means the datagram is consumed and false passes it on to the RTP
// or RTCP layer.
bool RtpFilterRecv(::sa* src, ::mbuf* mb, void* arg) {
    return static_cast<RtpStream*>(arg)->OnDatagram(src, mb, false);
}

bool RtcpFilterRecv(::sa* src, ::mbuf* mb, void* arg) {
    return static_cast<RtpStream*>(arg)->OnDatagram(src, mb, true);
}

void RtpStreamRecv(const ::sa*, const ::rtp_header* hdr, ::mbuf* mb, void* arg) {
    static_cast<RtpStream*>(arg)->OnRtp(hdr, mb);
}

void RtcpStreamRecv(const ::sa*, ::rtcp_msg* msg, void* arg) {
    static_cast<RtpStream*>(arg)->OnRtcp(msg);
}

// Uses the steady clock, so setting the system time cannot distort jitter or the receiving time.
double ArrivalSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void RtpOutboxWake(int, void*, void* arg) { static_cast<RtpStream*>(arg)->OnOutbox(); }

}  // namespace

std::unique_ptr<RtpStream> RtpStream::Open(const std::string& ip, int first, int last) {
    if (first == 0 && last == 0) EphemeralRange(&first, &last);
    // RTP and RTCP take a pair of ports, so a range of a single port is refused: 5004 to 5004
    // fails, 5004 to 5005 passes.
    if (first < 1 || last > 65535 || last - first < 1) return nullptr;
    ::sa local;
    if (sa_set_str(&local, ip.c_str(), 0)) return nullptr;
    std::unique_ptr<RtpStream> stream(new RtpStream());
    stream->m_remoteRtp = std::make_unique<::sa>();
    stream->m_remoteRtcp = std::make_unique<::sa>();
    // libre keeps the raw stream pointer as callback argument. It stays valid because the object
    // lives on the heap and moving the unique_ptr does not move it.
    int err = rtp_listen(&stream->m_rtp, IPPROTO_UDP, &local, static_cast<uint16_t>(first),
                         static_cast<uint16_t>(last), true, RtpStreamRecv, RtcpStreamRecv,
                         stream.get());
    if (!err)
        err = udp_register_helper(&stream->m_rtpFilter, static_cast<::udp_sock*>(rtp_sock(stream->m_rtp)),
                                  kFilterLayer, nullptr, RtpFilterRecv, stream.get());
    if (!err)
        err = udp_register_helper(&stream->m_rtcpFilter,
                                  static_cast<::udp_sock*>(rtcp_sock(stream->m_rtp)), kFilterLayer,
                                  nullptr, RtcpFilterRecv, stream.get());
    if (!err) err = mqueue_alloc(&stream->m_wake, RtpOutboxWake, stream.get());
    // Whichever step failed, the destructor releases what was already made; mem_deref accepts the
    // members that are still null.
    if (err) return nullptr;
    return stream;
}

RtpStream::~RtpStream() {
    // These objects hold a pointer to this stream, so they are released in the body, before the
    // members their callbacks use are destroyed.
    mem_deref(m_wake);
    mem_deref(m_rtpFilter);
    mem_deref(m_rtcpFilter);
    mem_deref(m_rtp);
}

int RtpStream::Port() const { return sa_port(rtp_local(m_rtp)); }

bool RtpStream::SetRemote(const std::string& ip, int port, ReceiveHandler handler) {
    // 65535 is refused because RTCP needs port + 1.
    if (port <= 0 || port >= 65535 || sa_set_str(m_remoteRtp.get(), ip.c_str(), static_cast<uint16_t>(port)))
        return false;
    *m_remoteRtcp = *m_remoteRtp;
    sa_set_port(m_remoteRtcp.get(), static_cast<uint16_t>(port + 1));
    m_handler = std::move(handler);
    // Set after both addresses and the handler are in place, since OnDatagram and OnOutbox take
    // this flag as leave to use them.
    m_remoteSet = true;
    rtcp_start(m_rtp, "lumavo", m_remoteRtcp.get());
    return true;
}

// A direction that is off gets a null pointer, which the receive and send paths test before any
// FEC work. Calling this again discards the earlier FEC state.
void RtpStream::ConfigureFec(const FecParams& send, const FecParams& receive) {
    m_fecSender = send.On() ? std::make_unique<FecSender>(send) : nullptr;
    m_fecReceiver = receive.On() ? std::make_unique<FecReceiver>(receive) : nullptr;
}

void RtpStream::SimulateLoss(int percent, uint32_t seed) { m_loss.Reset(percent, seed); }

bool RtpStream::OnDatagram(const ::sa* src, ::mbuf* mb, bool rtcp) {
    // SA_ALL compares address and port, so RTCP sent from the RTP port counts as foreign.
    const bool fromPeer =
        m_remoteSet && sa_cmp(src, rtcp ? m_remoteRtcp.get() : m_remoteRtp.get(), SA_ALL);
    if (!fromPeer) {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_counts.foreign;
        return true;
    }
    // RTCP leaves before the loss simulator, so simulated loss touches media and FEC packets but
    // not reports or key frame requests.
    if (rtcp) return false;
    if (m_loss.Drop()) {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_counts.simulatedLoss;
        return true;
    }
    const uint8_t* bytes = mbuf_buf(mb);
    const size_t size = mbuf_get_left(mb);
    // The second RTP byte holds the marker in its top bit; the mask leaves the 7-bit payload type.
    if (size >= 2 && (bytes[1] & 0x7F) == kFecPayloadType) {
        if (m_fecReceiver)
            for (const std::vector<uint8_t>& packet : m_fecReceiver->AddFec(bytes, size))
                DeliverRebuilt(packet);
        return true;  // FEC never reaches the RTP layer
    }
    // Data packets are shown to the FEC receiver as well, since a missing packet is rebuilt from
    // those that did arrive.
    if (m_fecReceiver) m_fecReceiver->AddData(bytes, size);
    // 12 bytes is the fixed RTP header; anything shorter has no sequence number to count.
    if (size >= 12) {
        const uint16_t seq = static_cast<uint16_t>(bytes[2] << 8 | bytes[3]);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_anyData) {
            m_anyData = true;
            m_extHighest = m_extFirst = seq;
        }
        // The signed 16-bit difference carries the count across wraparound: with 65535 as highest,
        // sequence 2 is 3 ahead and gives 65538. A late or repeated packet yields zero or less and
        // leaves the highest alone.
        const int64_t ahead = static_cast<int16_t>(static_cast<uint16_t>(seq - static_cast<uint16_t>(m_extHighest)));
        if (ahead > 0) m_extHighest += ahead;
        ++m_counts.networkReceived;
        m_counts.expected = static_cast<uint64_t>(m_extHighest - m_extFirst + 1);
    }
    return false;
}

void RtpStream::OnRtcp(const ::rtcp_msg* msg) {
    if (msg->hdr.pt == RTCP_PSFB && msg->hdr.count == RTCP_PSFB_PLI) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_counts.pliReceived;
        }
        // Called without the lock, so the handler may call Send or Counts, which take the same
        // non-recursive mutex.
        if (m_keyFrameRequested) m_keyFrameRequested();
        return;
    }
    const ::rtcp_rr* report = nullptr;
    // Only the first report block is read, and the count check ensures that there is one.
    if (msg->hdr.pt == RTCP_SR && msg->hdr.count > 0) report = &msg->r.sr.rrv[0];
    if (msg->hdr.pt == RTCP_RR && msg->hdr.count > 0) report = &msg->r.rr.rrv[0];
    if (!report) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // The fraction is in 256ths: 64 becomes 25 %.
    m_counts.peerLossPercent = static_cast<int>(report->fraction * 100 / 256);
}

void RtpStream::DeliverRebuilt(const std::vector<uint8_t>& packet) {
    ::mbuf* mb = mbuf_alloc(packet.size());
    if (!mb) return;
    mbuf_write_mem(mb, packet.data(), packet.size());
    // Writing moved the position to the end. Decoding has to start at the header and leaves the
    // position at the payload, where OnRtp expects it.
    mb->pos = 0;
    ::rtp_header hdr{};
    if (rtp_hdr_decode(&hdr, mb) == 0) OnRtp(&hdr, mb);
    mem_deref(mb);
}

void RtpStream::OnRtp(const ::rtp_header* hdr, ::mbuf* mb) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_remoteSsrc = hdr->ssrc;
        // Rebuilt packets are included here, unlike in networkReceived.
        ++m_counts.received;
        m_counts.bytes += mbuf_get_left(mb);
        const double now = ArrivalSeconds();
        // The start keeps moving until the first packet of the media payload type, so the
        // receiving time stays 0 before that.
        if (!m_anyArrival) m_firstArrival = now;
        m_counts.secondsReceiving = now - m_firstArrival;
        if (hdr->pt == m_mediaPayloadType && m_mediaRate > 0) {
            if (m_anyArrival) {
                // Compares the arrival gap with the timestamp gap. At 8000 Hz, a step of 160 is 20
                // ms; if the packet came after 25 ms, d is 5 ms and a jitter of 0 rises by a
                // sixteenth of it, to 0.3125 ms. The signed cast keeps the step right when the
                // timestamp wraps.
                double d = (now - m_lastArrival) -
                           static_cast<int32_t>(hdr->ts - m_lastTimestamp) / static_cast<double>(m_mediaRate);
                m_counts.jitterMs += (std::fabs(d) * 1000 - m_counts.jitterMs) / 16;
            }
            m_anyArrival = true;
            m_lastArrival = now;
            m_lastTimestamp = hdr->ts;
        }
    }
    if (m_handler)
        m_handler(hdr->seq, hdr->pt, hdr->m, hdr->ts, mbuf_buf(mb), mbuf_get_left(mb));
}

void RtpStream::Send(uint8_t payloadType, bool marker, uint32_t timestamp,
                     std::vector<uint8_t> payload) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_outbox.size() >= kMaxOutbox) m_outbox.pop_front();
    m_outbox.push_back({payloadType, marker, timestamp, std::move(payload)});
    // Only the packet that makes the queue non-empty wakes the stack thread; later ones go out
    // with the same wake, as OnOutbox takes the whole queue.
    if (m_outbox.size() == 1) mqueue_push(m_wake, 0, nullptr);
}

void RtpStream::RequestKeyFrame() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Requests made before the stack thread gets to run merge into one PLI.
    if (m_pliWanted) return;
    m_pliWanted = true;
    // A non-empty outbox already has a wake on its way, which will pick up the flag too.
    if (m_outbox.empty()) mqueue_push(m_wake, 0, nullptr);
}

void RtpStream::OnOutbox() {
    std::deque<Outgoing> out;
    bool pli = false;
    uint32_t remoteSsrc = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Taking everything in one swap keeps the lock short, so media threads do not wait for
        // socket calls.
        out.swap(m_outbox);
        pli = m_pliWanted;
        m_pliWanted = false;
        remoteSsrc = m_remoteSsrc;
    }
    if (!m_remoteSet) return;
    if (pli && rtcp_send_pli(m_rtp, remoteSsrc) == 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_counts.pliSent;
    }
    for (Outgoing& packet : out) {
        ::mbuf* mb = mbuf_alloc(RTP_HEADER_SIZE + packet.payload.size());
        if (!mb) continue;
        // Leaves room in front of the payload, where rtp_send writes the header.
        mb->pos = RTP_HEADER_SIZE;
        mbuf_write_mem(mb, packet.payload.data(), packet.payload.size());
        mb->pos = RTP_HEADER_SIZE;
        int err = rtp_send(m_rtp, m_remoteRtp.get(), false, packet.marker, packet.payloadType,
                           packet.timestamp, mb);
        if (!err && m_fecSender) {
            // After rtp_send the buffer holds header and payload, so FEC protects the packet as it
            // was sent.
            for (std::vector<uint8_t>& fec : m_fecSender->Add(mb->buf, mb->end)) {
                ::mbuf* fecBuffer = mbuf_alloc(fec.size());
                if (!fecBuffer) continue;
                mbuf_write_mem(fecBuffer, fec.data(), fec.size());
                fecBuffer->pos = 0;
                // FEC packets arrive here complete and go straight to the UDP socket, since
                // rtp_send would put another header on them.
                udp_send(static_cast<::udp_sock*>(rtp_sock(m_rtp)), m_remoteRtp.get(), fecBuffer);
                mem_deref(fecBuffer);
            }
        }
        mem_deref(mb);
        if (!err) {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_counts.sent;
        }
    }
}

RtpStreamCounts RtpStream::Counts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    RtpStreamCounts counts = m_counts;
    if (m_fecReceiver) counts.fec = m_fecReceiver->Counts();
    if (m_fecSender) counts.fecSent = m_fecSender->FecSent();
    return counts;
}

}  // namespace sipstack::media
