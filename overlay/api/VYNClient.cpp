// The export table of the overlay client library. Each export is defined beside the code it
// drives (in the api sources of vyn_protocol); listing it here makes the linker take it into
// the shared library, in the order of the library's export list.
#include "api/VYNClient.h"

namespace {

[[gnu::used]] const void* const kExports[] = {
    reinterpret_cast<const void*>(&CeateValueComposer),
    reinterpret_cast<const void*>(&destroyVYNFramework),
    reinterpret_cast<const void*>(&destroybreakpad),
    reinterpret_cast<const void*>(&getPacketDelay),
    reinterpret_cast<const void*>(&getPacketLoss),
    reinterpret_cast<const void*>(&getTimeout),
    reinterpret_cast<const void*>(&initVYNFramework),
    reinterpret_cast<const void*>(&initSimulator),
    reinterpret_cast<const void*>(&initbreakpad),
    reinterpret_cast<const void*>(&joinVYN),
    reinterpret_cast<const void*>(&leaveVYN),
    reinterpret_cast<const void*>(&setVYNSocketCallback),
    reinterpret_cast<const void*>(&setPacketDelay),
    reinterpret_cast<const void*>(&setPacketLoss),
    reinterpret_cast<const void*>(&setTimeout),
    reinterpret_cast<const void*>(&tryJoinVYN),
};

}  // namespace
