// A received SIP message as the stack turns an INVITE into its event: libre decodes it, then the
// decision takes the caller's address into the event data and answers the SDP offer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/sipstack/re/ReInvite.h"

#include "platform/sipstack/re/LibRe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mbuf* mb = mbuf_alloc(size + 1);
    if (!mb) return 0;
    mbuf_write_mem(mb, data, size);
    mbuf_set_pos(mb, 0);
    sip_msg* msg = nullptr;
    if (sip_msg_decode(&msg, mb) == 0 && msg) {
        sipstack::SdpDescription local =
            sipstack::LocalSdp(0, 0, false, "127.0.0.1", 7002, 7004);
        sipstack::re::InviteDecision decision = sipstack::re::DecideInvite(*msg, false, local, 1);
        if (decision.refusal == 0 &&
            decision.eventData.size() > 2 * sipstack::re::kCallerTextMax + 32)
            abort();
        mem_deref(msg);
    }
    mem_deref(mb);
    return 0;
}
