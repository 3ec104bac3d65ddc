/*
 * Turns a received INVITE into a decision without touching any call: busy is tested first, then
 * the body is parsed and answered against our own description, and only a body that passes both
 * steps yields event data and SDP.
 */
#include "platform/sipstack/re/ReInvite.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/sipstack/re/LibRe.h"

namespace sipstack::re {
namespace {

std::string InviteText(const pl& text) {
    return std::string(text.p ? text.p : "", std::min(text.l, kCallerTextMax));
}

}  // namespace

InviteDecision DecideInvite(const sip_msg& msg, bool busy, const SdpDescription& local,
                            uint64_t sessionId) {
    InviteDecision decision;
    if (busy) {
        decision.refusal = 486;
        return decision;
    }
    SdpDescription offer, answer;
    std::string_view body;
    if (msg.mb && mbuf_get_left(msg.mb) > 0)
        body = std::string_view(reinterpret_cast<const char*>(mbuf_buf(msg.mb)),
                                mbuf_get_left(msg.mb));
    if (!ParseSdp(body, &offer) || !AnswerSdp(offer, local, &answer)) {
        decision.refusal = 488;
        return decision;
    }
    const uri& from = msg.from.uri;
    // A From URI without a port holds 0 and is shown with the SIP default: user bob at host pc
    // gives "<sip:bob@pc:5060>".
    uint16_t port = from.port ? from.port : 5060;
    decision.eventData = "<sip:" + InviteText(from.user) + "@" + InviteText(from.host) + ":" +
                         std::to_string(port) + ">";
    decision.answerSdp = FormatSdp(answer, sessionId);
    decision.offer = std::move(offer);
    decision.answer = std::move(answer);
    return decision;
}

}  // namespace sipstack::re
