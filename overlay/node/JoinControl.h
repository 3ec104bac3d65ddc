// JoinControl: the join, try-join and leave of the client node, as the join exports and the
// super node's commands run them.
#pragma once

#include <cstdint>

#include "log/Logger.h"
#include "node/JoinResult.h"

namespace VYNFramework {

class Client;
class IDHTApplication;
struct PeerAddress;

struct JoinRequest {
    bool try_join = false;  // tryJoinVYN: a try login, refused with the other logons
    const char* user_name = nullptr;
    int user_name_length = -1;  // tryJoinVYN gives it (above 0); joinVYN does not (-1)
    const char* authen = nullptr;
    int authen_length = 0;
    const PeerAddress* bootstrap = nullptr;
    int service_type = 0;
    IDHTApplication* application = nullptr;
};

// Threads: any application thread; join and leave hold the client's API lock for their whole
// run. A join blocks its caller until the transactions post a join result, at most the
// transaction time-out + 3000 ms (and 3000 ms more after PLEASE_WAIT). The leave of a command
// runs on a worker and never waits for that lock.
class JoinControl {
public:
    static constexpr int kExtraWaitMs = 3000;

    explicit JoinControl(Client& client) : m_client(client) {}

    // Bootstraps, joins and logs in; 0 when joined, else the failure's code. *result receives
    // the final join result (its logon records with 410), when given.
    int join(const JoinRequest& request, JoinResult* result);
    // Leaves when joined; waits for a running join or leave. Always true.
    bool leave();
    // The same without waiting: false, with nothing done, while a join or leave holds the API
    // lock (a join waiting for its result may need the calling worker).
    bool leave_without_waiting();

private:
    // The join and leave bodies; the caller holds the API lock.
    int join_locked(const JoinRequest& request, JoinResult* result);
    // `wait_sent`: the withdrawals go out before the Leave (false on a worker thread).
    void leave_locked(bool wait_sent);
    // The first evaluation's wait, and the one more after PLEASE_WAIT.
    JoinResult wait_result(bool try_join);

    Client& m_client;
    Logger m_log{"VYNFramework"};
};

}  // namespace VYNFramework
