// One call of the libre stack, owned by ReStack on the stack thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/sipstack/re/LibRe.h"
#include "platform/sipstack/re/Sdp.h"
#include "platform/sipstack/re/media/MediaSession.h"

namespace sipstack::re {

class ReStack;

// A video update in progress: we asked the far side to add video and wait for its decision
// (its re-INVITE), the far side asked us and waits for accept_update / reject_update, or we
// accepted and wait for the answer to our re-INVITE with video.
enum class VideoUpdate { None, Asked, Offered, Accepting };

struct ReCall {
    ReStack* stack = nullptr;
    int handle = 0;
    bool outgoing = false;
    bool answered = false;
    bool ringing = false;
    bool established = false;
    bool ended = false;
    ::sipsess* sess = nullptr;
    ::tmr timer;
    ::tmr netTimer;     // the periodic network status events
    ::tmr updateTimer;  // the decision on a video update
    uint64_t netExpected = 0, netReceived = 0;  // at the last status
    std::string answerSdp;
    std::unique_ptr<media::MediaSession> media;
    SdpDescription remoteSdp;  // the far side's last offer or answer
    SdpDescription agreedSdp;  // the last answer, whichever side gave it
    SdpFec ownFec;             // what our description states for our sending
    bool held = false;         // by us
    bool heldByPeer = false;
    bool conference = false;   // dialled by create_conf
    std::string contact;
    bool reinvitePending = false;
    bool reofferVideo = false;  // our last re-offer gave video a port
    VideoUpdate update = VideoUpdate::None;
    // Asked: a refusal that comes after this reads as the far side's time-out.
    std::chrono::steady_clock::time_point updateDeadline;
};

// A libre buffer holding `text`, read from its start; null when out of memory.
::mbuf* SdpBuffer(const std::string& text);

}  // namespace sipstack::re
