// ServiceHooks: the calls the protocol engine makes into the overlay services above it.
#pragma once

#include "node/Installed.h"

namespace VYNFramework {

// The services layer (value store, presence) implements this and installs it at framework
// start; the engine never includes that layer. Without an installed object the calls do
// nothing. Called on worker threads.
class ServiceHooks {
public:
    virtual ~ServiceHooks() = default;

    // Stops presence when it was started (uninitPresence).
    virtual void uninit_presence() = 0;
    // Empties the table of published values without sending anything.
    virtual void clear_publish_table() = 0;

    // The installed object or null; install(nullptr) removes it. Not owned.
    static ServiceHooks* instance() { return Installed<ServiceHooks>::get(); }
    static void install(ServiceHooks* hooks) { Installed<ServiceHooks>::set(hooks); }
};

}  // namespace VYNFramework
