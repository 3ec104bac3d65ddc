// Joining and leaving the overlay (joinVYN, tryJoinVYN, leaveVYN).
#include <algorithm>

#include "api/VYNClient.h"
#include "node/Client.h"
#include "node/JoinControl.h"

using namespace VYNFramework;

namespace {

// Joins and leaves need the framework's socket, workers and timers.
bool framework_started() {
    return g_client.get_init_state() == IS_INITIALIZED;
}

// Fills the fields both joins share. try_join and user_name_length keep whatever a new JoinRequest
// holds; tryJoinVYN sets them itself before it joins.
JoinRequest request_of(const char* user_name, const char* authen, int authen_len,
                       const PeerAddress* bootstrap, int service_type, IDHTApplication* app) {
    JoinRequest request;
    request.user_name = user_name;
    request.authen = authen;
    request.authen_length = authen_len;
    request.bootstrap = bootstrap;
    request.service_type = service_type;
    request.application = app;
    return request;
}

}  // namespace

int joinVYN(const char* authen, int authen_len, int, const PeerAddress* bootstrap, int,
            int service_type, IDHTApplication* app, const char* user_name, IDHTNode** out_node) {
    // Checked before JoinControl is built, so a call made too early returns at once with out_node
    // untouched.
    if (!framework_started()) return INVALID_STATE;
    const JoinRequest request =
        request_of(user_name, authen, authen_len, bootstrap, service_type, app);
    // The null outcome means the details of a refused login are dropped here; a caller that wants
    // the other logons has to use tryJoinVYN.
    const int result = JoinControl(g_client).join(request, nullptr);
    // The node handed out is the shared g_client itself, not a new object, so the caller must not
    // delete it. After a failure *out_node keeps its old value, so only the result tells whether
    // it may be used.
    if (result == SUCCESS && out_node != nullptr) *out_node = &g_client;
    return result;
}

int tryJoinVYN(const char* user_name, int user_name_len, const char* authen, int authen_len,
               const PeerAddress* bootstrap, int, int service_type, IDHTApplication* app,
               IDHTNode** out_node, LogonInfo* logons, int* logon_count) {
    if (!framework_started()) return INVALID_STATE;
    JoinRequest request = request_of(user_name, authen, authen_len, bootstrap, service_type, app);
    request.try_join = true;
    request.user_name_length = user_name_len;
    JoinResult outcome;
    const int result = JoinControl(g_client).join(request, &outcome);
    if (result == SUCCESS && out_node != nullptr) *out_node = &g_client;
    // The logons are copied only for result 410 and only when the caller gave both an array and a
    // positive room. In every other case *logon_count still holds the room from entry, so it must
    // not be read as a number of logons.
    if (result == 410 && logons != nullptr && logon_count != nullptr && *logon_count > 0 &&
        outcome.logon_count() > 0) {
        // The smaller of room and supply: room 2 with 5 logons found copies 2, room 8 with 3 found
        // copies 3.
        const int copied = std::min(*logon_count, outcome.logon_count());
        std::copy_n(outcome.logons.begin(), copied, logons);
        *logon_count = copied;
    }
    return result;
}

bool leaveVYN() {
    // Without a started framework there is no join to undo, so this already counts as having left.
    if (!framework_started()) return true;
    return JoinControl(g_client).leave();
}
