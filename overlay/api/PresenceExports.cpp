// The presence entry points (initPresence, uninitPresence, setPresenceHeartbeat).
#include <cstring>

#include "api/VYNClient.h"
#include "log/Logger.h"
#include "node/Client.h"
#include "services/Presence.h"

using namespace VYNFramework;

namespace {

// Lets the exports take a null text: it counts as length 0, where strlen would crash.
int text_length(const char* text) {
    return text != nullptr ? static_cast<int>(std::strlen(text)) : 0;
}

}  // namespace

int initPresence(const char* key, int timeout_ms) {
    Logger log("VYNFramework");
    int result = INVALID_STATE;
    if (g_client.get_state() != PCONNECTED) {
        log.error("Invalid state %s", node_state_name(g_client.get_state()));
    } else {
        // A repeated call is only logged; presence_init still runs again with the new key and
        // time-out.
        if (g_client.is_presence_initialised()) log.warn("Presence module already initialized");
        result = presence_init(key, text_length(key), timeout_ms);
        // The flag follows the latest attempt, so a failed second call also clears what an earlier
        // successful one had set.
        g_client.set_presence_initialised(result == SUCCESS);
    }
    // Stands outside the state check on purpose of order: result starts as INVALID_STATE, so a
    // call outside PCONNECTED drops the authentication as well.
    if (result != SUCCESS) g_client.set_authenticated(false);
    log.debug("initPresence return %s", result_name(result));
    return result;
}

int uninitPresence() {
    const int result = presence_uninit();
    // Cleared whatever presence_uninit returned, so the next initPresence does not log the warning
    // about a second initialisation.
    g_client.set_presence_initialised(false);
    Logger("VYNFramework").debug("uninitPresence return %s", result_name(result));
    return result;
}

int setPresenceHeartbeat(const char* text, int interval_s) {
    // The text's length is taken here, so a null text reaches the service with length 0, as an
    // empty one does.
    const int result = presence_set_heartbeat(text, text_length(text), interval_s);
    Logger("VYNFramework").debug("setPresenceHeartbeat return %s", result_name(result));
    return result;
}
