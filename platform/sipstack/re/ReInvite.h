// What the stack makes of a received INVITE: refuse it (486 while a call exists, 488 without a
// common audio codec) or accept it with the event data "<sip:USER@HOST:PORT>" and the SDP answer.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sipstack/re/Sdp.h"

struct sip_msg;

namespace sipstack::re {

struct InviteDecision {
    int refusal = 0;  // 0 accept; else the SIP status to answer with
    std::string eventData;
    std::string answerSdp;
    SdpDescription offer;   // as received
    SdpDescription answer;  // ours
};

// Parts of the caller's address taken into the event data keep at most this many characters.
constexpr size_t kCallerTextMax = 128;

InviteDecision DecideInvite(const sip_msg& msg, bool busy, const SdpDescription& local,
                            uint64_t sessionId);

}  // namespace sipstack::re
