// The export table of the overlay client library. Each export is defined beside the code it
// drives (in the api sources of vyn_protocol); listing it here makes the linker take it into
// the shared library, in the order of the library's export list.
#include "api/VYNClient.h"
#include "api/VYNRelay.h"

namespace {

// The table is never read or called through; its only work is to refer to each function. A linker
// takes an object out of a static library only when something needs a symbol from it, so an export
// that is not listed, and that nothing else refers to, can be absent from the shared library
// without a link error. A new export therefore needs a line here besides its declaration in one of
// the two headers. The array has internal linkage and no reader, so the used attribute is what
// stops the compiler from dropping it. The casts give functions of different signatures one
// element type.
[[gnu::used]] const void* const kExports[] = {
    reinterpret_cast<const void*>(&CeateValueComposer),
    reinterpret_cast<const void*>(&destroyVYNFramework),
    reinterpret_cast<const void*>(&destroybreakpad),
    reinterpret_cast<const void*>(&getDomain),
    reinterpret_cast<const void*>(&getIsp),
    reinterpret_cast<const void*>(&getMappedDomain),
    reinterpret_cast<const void*>(&getMappedIsp),
    reinterpret_cast<const void*>(&getPacketDelay),
    reinterpret_cast<const void*>(&getPacketLoss),
    reinterpret_cast<const void*>(&getProcessCpuUsage),
    reinterpret_cast<const void*>(&getProcessIOBytes),
    reinterpret_cast<const void*>(&getProcessMemoryUsage),
    reinterpret_cast<const void*>(&getSystemCpuUsage),
    reinterpret_cast<const void*>(&getSystemDiskUsage),
    reinterpret_cast<const void*>(&getSystemMemoryUsage),
    reinterpret_cast<const void*>(&getTimeout),
    reinterpret_cast<const void*>(&getTransactionRetransmitMode),
    reinterpret_cast<const void*>(&getTransactionTimerMode),
    reinterpret_cast<const void*>(&getVersionInfo),
    reinterpret_cast<const void*>(&hash),
    reinterpret_cast<const void*>(&initVYNFramework),
    reinterpret_cast<const void*>(&initPresence),
    reinterpret_cast<const void*>(&initSimulator),
    reinterpret_cast<const void*>(&initbreakpad),
    reinterpret_cast<const void*>(&joinVYN),
    reinterpret_cast<const void*>(&leaveVYN),
    reinterpret_cast<const void*>(&setVYNSocketCallback),
    reinterpret_cast<const void*>(&setPacketDelay),
    reinterpret_cast<const void*>(&setPacketLoss),
    reinterpret_cast<const void*>(&setPresenceHeartbeat),
    reinterpret_cast<const void*>(&setTimeout),
    reinterpret_cast<const void*>(&setTransactionRetransmitMode),
    reinterpret_cast<const void*>(&setTransactionTimerMode),
    reinterpret_cast<const void*>(&tryJoinVYN),
    reinterpret_cast<const void*>(&uninitPresence),
    reinterpret_cast<const void*>(&InitRelayManager),
    reinterpret_cast<const void*>(&StartRelayManager),
    reinterpret_cast<const void*>(&SetDetectContinue),
    reinterpret_cast<const void*>(&GetRelayServer),
    reinterpret_cast<const void*>(&StopRelayManager),
    reinterpret_cast<const void*>(&GetUpBandWidth),
    reinterpret_cast<const void*>(&startIPerfServer),
    reinterpret_cast<const void*>(&stopIPerfServer),
    reinterpret_cast<const void*>(&doIPerfUDPOperate),
    reinterpret_cast<const void*>(&doIPerfTCPOperate),
    reinterpret_cast<const void*>(&doStopIPerfOperate),
};

}  // namespace
