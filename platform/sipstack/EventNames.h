// Names of the stack's event ids, shared by both implementations of trans_eventid_to_str.
#pragma once

namespace sipstack {

// "EVT_CALL_INCOMING" for 4097, ...; "EVT_UNKNOWN" for ids without a name. Never NULL.
const char* EventName(int event);

}  // namespace sipstack
