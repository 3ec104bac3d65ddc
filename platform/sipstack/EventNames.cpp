/*
 * Turns an event id into the spelling of its enumerator through one switch over string literals;
 * it keeps no state, so any thread may call it and the pointer stays valid while the program runs.
 */
#include "platform/sipstack/EventNames.h"

#include "platform/sipstack/SipStack.h"

namespace sipstack {

// Takes a plain int, so ids outside the enum are allowed: 4098 has no case and gives
// "EVT_UNKNOWN". A new enumerator needs its own case here to get a name.
const char* EventName(int event) {
    switch (event) {
    case EVT_LOCAL_PORT: return "EVT_LOCAL_PORT";
    case EVT_REGISTER_OK: return "EVT_REGISTER_OK";
    case EVT_REGISTER_FAILED: return "EVT_REGISTER_FAILED";
    case EVT_REGISTER_ERROR: return "EVT_REGISTER_ERROR";
    case EVT_P2P_OPTION_TIMEOUT: return "EVT_P2P_OPTION_TIMEOUT";
    case EVT_CALL_INCOMING: return "EVT_CALL_INCOMING";
    case EVT_CALL_CONNECTED: return "EVT_CALL_CONNECTED";
    case EVT_CALL_DISCONNECTED: return "EVT_CALL_DISCONNECTED";
    case EVT_RINGBACK: return "EVT_RINGBACK";
    case EVT_CALL_4117: return "EVT_CALL_4117";
    case EVT_CALL_4118: return "EVT_CALL_4118";
    case EVT_CALL_4119: return "EVT_CALL_4119";
    case EVT_DTMF_RECEIVED: return "EVT_DTMF_RECEIVED";
    case EVT_REFER: return "EVT_REFER";
    case EVT_LOCAL_NET_STATUS: return "EVT_LOCAL_NET_STATUS";
    case EVT_REMOTE_NET_STATUS: return "EVT_REMOTE_NET_STATUS";
    case EVT_SIGNALING_STUN_ERROR: return "EVT_SIGNALING_STUN_ERROR";
    case EVT_MEDIA_STUN_ERROR: return "EVT_MEDIA_STUN_ERROR";
    case EVT_INCOMING_RELAY: return "EVT_INCOMING_RELAY";
    default: return "EVT_UNKNOWN";
    }
}

}  // namespace sipstack
