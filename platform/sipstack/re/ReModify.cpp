// Re-INVITEs of an established call: hold and resume, the far side's re-offers, and video
// added or removed during the call.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>

#include "platform/sipstack/re/LibRe.h"
#include "platform/sipstack/re/ReCall.h"
#include "platform/sipstack/re/ReStack.h"
#include "platform/sipstack/re/Sdp.h"

namespace sipstack::re {
namespace {

// A port-0 answer to our video request this close to our update time-out, or later, reads as
// the far side's time-out.
constexpr int kUpdateTimeoutSlackMs = 100;

// The first stream of that kind, or null. The pointer leads into sdp.media, so it is good only
// until that vector changes.
const SdpMedia* StreamOf(const SdpDescription& sdp, const char* kind) {
    for (const SdpMedia& media : sdp.media)
        if (media.kind == kind) return &media;
    return nullptr;
}

SdpMedia* StreamOf(SdpDescription* sdp, const char* kind) {
    return const_cast<SdpMedia*>(StreamOf(*sdp, kind));
}

// A video stream that has a port and is not inactive.
bool ActiveVideo(const SdpDescription& sdp) {
    const SdpMedia* video = StreamOf(sdp, "video");
    return video && video->port > 0 && video->direction != "inactive";
}

// A re-INVITE without an answer no longer blocks the next one.
void ReReinviteTimeoutHandler(void* arg) {
    ReCall* call = static_cast<ReCall*>(arg);
    call->stack->OnReinviteTimeout(call);
}

void ReUpdateTimerHandler(void* arg) {
    ReCall* call = static_cast<ReCall*>(arg);
    call->stack->OnUpdateTimer(call);
}

}  // namespace

// An unknown handle and a call still being set up both give null, so hold and video changes are
// refused until the session can carry a re-INVITE.
ReCall* ReStack::EstablishedCall(int handle) {
    auto it = m_calls.find(handle);
    return it == m_calls.end() || !it->second->established ? nullptr : it->second.get();
}

std::chrono::milliseconds ReStack::CallTimeout() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_callTimeout;
}

// Describes our side for the next re-INVITE, starting from the current settings. Keep follows
// whether video runs now. Once the session has a video line it must stay in later descriptions
// (RFC 3264), so video that is off is offered with port 0; a line that was never agreed is simply
// left out.
SdpDescription ReStack::ReofferSdp(ReCall* call, VideoLine line, bool held) {
    const bool on = line == VideoLine::On || (line == VideoLine::Keep && HasVideo(call));
    const bool inSession = StreamOf(call->agreedSdp, "video") != nullptr;
    SdpDescription sdp = CallSdp(call, true);
    auto video = std::find_if(sdp.media.begin(), sdp.media.end(),
                              [](const SdpMedia& media) { return media.kind == "video"; });
    if (video == sdp.media.end()) {
        // The settings or a missing video port left the line out, yet the session has one: a
        // port-0 line takes its place.
        if (inSession) sdp.media.push_back(SdpMedia{"video", 0, {}, {}, "inactive"});
    } else if (!on && inSession) {
        video->port = 0;
    } else if (!on) {
        sdp.media.erase(video);
    }
    // While we hold, we stop receiving: a sendrecv stream becomes sendonly, and a recvonly one, as
    // without a camera, has nothing left and becomes inactive.
    if (held)
        for (SdpMedia& media : sdp.media)
            media.direction = media.direction == "recvonly" ? "inactive" : "sendonly";
    return sdp;
}

// The flags and the timer are set only once libre has taken the request, so a failed send leaves
// the call as it was and the next attempt is not blocked.
int ReStack::SendReoffer(ReCall* call, const SdpDescription& sdp) {
    mbuf* desc = SdpBuffer(FormatSdp(sdp, m_sessionId++));
    int err = desc ? sipsess_modify(call->sess, desc) : ENOMEM;
    mem_deref(desc);
    if (err) return -1;
    const SdpMedia* video = StreamOf(sdp, "video");
    call->reofferVideo = video && video->port > 0;
    call->reinvitePending = true;
    // The set-up timer is free for this use, because OnEstablished cancelled it before any
    // re-INVITE could be sent.
    tmr_start(&call->timer, static_cast<uint64_t>(CallTimeout().count()), ReReinviteTimeoutHandler, call);
    return 0;
}

// Only Accepting depends on this answer. An Asked request goes on waiting, as updateTimer bounds
// it separately.
void ReStack::OnReinviteTimeout(ReCall* call) {
    call->reinvitePending = false;
    if (call->update == VideoUpdate::Accepting) call->update = VideoUpdate::None;
}

// Asking for the state the call is already in succeeds without a message. A pending re-INVITE or
// open video update refuses the change, and `held` moves only after the send succeeded.
int ReStack::HoldCall(int handle, bool hold) {
    ReCall* call = EstablishedCall(handle);
    if (!call) return -1;
    if (call->held == hold) return 0;
    if (call->reinvitePending || call->update != VideoUpdate::None) return -1;
    if (SendReoffer(call, ReofferSdp(call, VideoLine::Keep, hold)) != 0) return -1;
    call->held = hold;
    // Resuming on our side is not enough: sending starts again only when the far side does not
    // hold either.
    if (call->media) call->media->SetSending(!hold && !call->heldByPeer);
    return 0;
}

// Directions in the offer are the far side's own: sendonly or inactive means that it no longer
// receives, which counts as a hold. An offer without audio counts as receiving.
void ReStack::NoteFarSideHold(ReCall* call, const SdpDescription& offer) {
    const SdpMedia* audio = StreamOf(offer, "audio");
    const bool peerReceives =
        !audio || audio->direction == "sendrecv" || audio->direction == "recvonly";
    if (call->media) call->media->SetSending(peerReceives && !call->held);
    // Unequal flags mean nothing changed: receiving and not held returns here, while not receiving
    // and not yet held goes on to record and log the new hold.
    if (peerReceives != call->heldByPeer) return;
    call->heldByPeer = !peerReceives;
    Log("call " + std::to_string(call->handle) + (peerReceives ? ": resumed" : ": held") +
        " by the far side");
}

// Builds our answer to a re-offer and moves the video update along. An empty result makes
// ReOfferHandler fail the request; it is returned before any hold, update or stored description
// changes.
std::string ReStack::OnReoffer(ReCall* call, const sip_msg* msg) {
    SdpDescription offer, answer;
    std::string_view body;
    if (msg && msg->mb && mbuf_get_left(msg->mb) > 0)
        body = std::string_view(reinterpret_cast<const char*>(mbuf_buf(msg->mb)),
                                mbuf_get_left(msg->mb));
    if (!ParseSdp(body, &offer) || !AnswerSdp(offer, CallSdp(call, true), &answer)) return "";
    NoteFarSideHold(call, offer);
    const bool asksVideo = ActiveVideo(offer);
    SdpMedia* ourVideo = StreamOf(&answer, "video");
    const bool canVideo = ourVideo && ourVideo->port > 0;
    if (call->update == VideoUpdate::Asked) {
        // The far side's decision on our request.
        const bool late = std::chrono::steady_clock::now() >= call->updateDeadline;
        // Active video on both sides is a yes, however late it comes. The deadline only picks the
        // kind of refusal: 408 from then on, 488 before.
        FinishAsked(call, asksVideo && canVideo ? 0 : late ? 408 : 488);
    } else if (asksVideo && canVideo && !HasVideo(call)) {
        // The far side asks to add video: inactive until our user decides.
        ourVideo->direction = "inactive";
        // A repeated request while the first is undecided gets the inactive answer again, but
        // neither restarts the timer nor sends a second event.
        if (call->update == VideoUpdate::None) {
            call->update = VideoUpdate::Offered;
            tmr_start(&call->updateTimer, static_cast<uint64_t>(std::max(Media().updateTimeoutMs, 1)),
                      ReUpdateTimerHandler, call);
            Log("call " + std::to_string(call->handle) + ": video asked by the far side");
            Emit(call->handle, EVT_CALL_4117, 2);
        }
    } else if (call->update == VideoUpdate::Offered && !asksVideo) {
        call->update = VideoUpdate::None;  // the far side withdrew its request
        tmr_cancel(&call->updateTimer);
    }
    // Both descriptions must be stored before ApplyVideo, which compares them. Our inactive answer
    // is what keeps it from starting video before the user accepts.
    call->remoteSdp = std::move(offer);
    call->agreedSdp = answer;
    ApplyVideo(call);
    return FormatSdp(answer, m_sessionId++);
}

// A null answer means there was no readable SDP: the re-INVITE is still finished, but the
// descriptions stay and an Asked request is left to its timer.
void ReStack::OnReinviteAnswer(ReCall* call, const SdpDescription* answer) {
    call->reinvitePending = false;
    tmr_cancel(&call->timer);
    Log("call " + std::to_string(call->handle) + ": re-INVITE answered");
    if (call->update == VideoUpdate::Accepting) call->update = VideoUpdate::None;
    if (!answer) return;
    call->remoteSdp = *answer;
    call->agreedSdp = *answer;
    // A stream we offered with port 0 stays off whatever the answer says.
    SdpMedia* answeredVideo = StreamOf(&call->agreedSdp, "video");
    // Only agreedSdp is changed, which is enough for ApplyVideo to stop the stream or leave it
    // stopped.
    if (answeredVideo && !call->reofferVideo) answeredVideo->port = 0;
    if (call->update == VideoUpdate::Asked) {
        const SdpMedia* video = StreamOf(*answer, "video");
        if (!video || video->port == 0)
            FinishAsked(call, 488);
        else if (video->direction != "inactive")
            FinishAsked(call, 0);  // taken at once
        // inactive: the far side's user decides; its re-INVITE brings the result
    }
    ApplyVideo(call);
}

// Brings the running video in line with the stored descriptions. Port 0 or a missing line on
// either side stops it; an inactive direction prevents a start but does not stop video already
// running.
void ReStack::ApplyVideo(ReCall* call) {
    if (!call->media) return;
    const SdpMedia* agreed = StreamOf(call->agreedSdp, "video");
    const SdpMedia* remote = StreamOf(call->remoteSdp, "video");
    if (!agreed || !remote || agreed->port == 0 || remote->port == 0) {
        if (!call->media->VideoStarted()) return;
        call->media->StopVideo();
        Log("call " + std::to_string(call->handle) + ": video stopped");
        return;
    }
    if (!call->media->VideoStarted() && agreed->direction != "inactive") StartCallVideo(call);
}

void ReStack::FinishAsked(ReCall* call, int reason) {
    call->update = VideoUpdate::None;
    tmr_cancel(&call->updateTimer);
    Log("call " + std::to_string(call->handle) + ": video update " +
        (reason == 0 ? "accepted" : "refused " + std::to_string(reason)));
    Emit(call->handle, EVT_CALL_4119, reason);
}

// The update ends before the send, so it is over for us even if the re-INVITE fails and -1 is
// returned. The refusal itself is a re-offer with video off.
int ReStack::DeclineOffered(ReCall* call) {
    call->update = VideoUpdate::None;
    tmr_cancel(&call->updateTimer);
    return SendReoffer(call, ReofferSdp(call, VideoLine::Off, call->held));
}

// One timer serves two waits, told apart by the state: an undecided user on our side declines, a
// silent far side ends our request.
void ReStack::OnUpdateTimer(ReCall* call) {
    if (call->update == VideoUpdate::Offered) {
        Log("call " + std::to_string(call->handle) + ": video request timed out");
        DeclineOffered(call);
    } else if (call->update == VideoUpdate::Asked) {
        FinishAsked(call, 408);  // the far side never decided
    }
}

// Takes 2 for video on and 0 for off. Success means that the re-INVITE went out or nothing had to
// change; the outcome of switching on comes later through FinishAsked.
int ReStack::UpdateCallMedia(int handle, int value) {
    ReCall* call = EstablishedCall(handle);
    if (!call || !call->media || (value != 0 && value != 2)) return -1;
    if (call->reinvitePending || call->update != VideoUpdate::None) return -1;
    const bool on = value == 2;
    if (on == HasVideo(call)) return 0;
    if (!on) {
        call->media->StopVideo();  // at once; the far side stops at our re-INVITE
        Log("call " + std::to_string(call->handle) + ": video stopped");
        return SendReoffer(call, ReofferSdp(call, VideoLine::Off, call->held));
    }
    SdpDescription sdp = ReofferSdp(call, VideoLine::On, call->held);
    const SdpMedia* video = StreamOf(sdp, "video");
    const auto sent = std::chrono::steady_clock::now();
    if (!video || video->port == 0 || SendReoffer(call, sdp) != 0) return -1;
    const int timeoutMs = std::max(Media().updateTimeoutMs, 1);
    call->update = VideoUpdate::Asked;
    // The far side's timer may fire up to a tick early (libre counts whole milliseconds).
    const auto slack = std::min(std::chrono::milliseconds(kUpdateTimeoutSlackMs),
                                std::chrono::milliseconds(timeoutMs / 2));
    // With a time-out of 5000 ms the slack is 100, so a refusal from 4900 ms on reads as 408 and
    // our own wait ends at 10000. With 60 ms the slack is halved to 30, so the deadline stays
    // after the send.
    call->updateDeadline = sent + std::chrono::milliseconds(timeoutMs) - slack;
    // A far side that never decides: our own end of the wait.
    tmr_start(&call->updateTimer, 2 * static_cast<uint64_t>(timeoutMs), ReUpdateTimerHandler, call);
    return 0;
}

// If the send fails, the call stays Offered with its timer running, so the user can try again.
// Accepting ends with the answer or the re-INVITE time-out.
int ReStack::AcceptUpdate(int handle) {
    ReCall* call = EstablishedCall(handle);
    if (!call || call->update != VideoUpdate::Offered || call->reinvitePending) return -1;
    if (SendReoffer(call, ReofferSdp(call, VideoLine::On, call->held)) != 0) return -1;
    call->update = VideoUpdate::Accepting;
    tmr_cancel(&call->updateTimer);
    return 0;
}

// Refused while a re-INVITE is pending, because declining needs a re-INVITE of its own.
int ReStack::RejectUpdate(int handle) {
    ReCall* call = EstablishedCall(handle);
    if (!call || call->update != VideoUpdate::Offered || call->reinvitePending) return -1;
    return DeclineOffered(call);
}

}  // namespace sipstack::re
