/*
 * Runs a join as one blocking call over asynchronous transactions: it prepares the client's
 * identity and session, starts the bootstrap, then sleeps until a join result is posted or the
 * wait runs out. The client's API lock serialises joins and leaves, and its join state tells a
 * later call what has to be undone. A leave acts only on a joined client, stopping the services
 * before the client itself leaves.
 */
#include "node/JoinControl.h"

#include <cstring>

#include "comlib/ScopedLock.h"
#include "node/Client.h"
#include "node/ServiceHooks.h"
#include "transaction/TransactionMgr.h"

namespace VYNFramework {
namespace {

// Stops presence and withdraws the published values; `wait_sent` as ServiceHooks::withdraw_all.
void stop_services(bool wait_sent) {
    if (ServiceHooks* hooks = ServiceHooks::instance()) {
        hooks->uninit_presence();
        hooks->withdraw_all(wait_sent);
    }
}

}  // namespace

int JoinControl::join(const JoinRequest& request, JoinResult* result) {
    comLib::ScopedLock lock(m_client.get_api_lock());
    return join_locked(request, result);
}

bool JoinControl::leave() {
    comLib::ScopedLock lock(m_client.get_api_lock());
    leave_locked(true);
    return true;
}

bool JoinControl::leave_without_waiting() {
    comLib::Mutex& api_lock = m_client.get_api_lock();
    // Only a successful try_lock is paired with the unlock below; the early return owns nothing to
    // release.
    if (!api_lock.try_lock()) {
        m_log.warn("Leave skipped,a join or leave is running");
        return false;
    }
    leave_locked(false);  // on a worker: the withdrawals may need it
    api_lock.unlock();
    return true;
}

void JoinControl::leave_locked(bool wait_sent) {
    // Makes a repeated leave, or one after a failed join, do nothing.
    if (m_client.get_join_state() != JS_JOINED) return;
    m_client.set_join_state(JS_LEAVING);
    stop_services(wait_sent);
    m_client.leave(wait_sent);
    m_client.set_join_state(JS_NOT_JOINED);
}

int JoinControl::join_locked(const JoinRequest& request, JoinResult* result) {
    Client& client = m_client;
    // Joining again drops the old services, candidates and login locally, without calling the
    // client's leave().
    if (client.get_join_state() != JS_NOT_JOINED) {
        stop_services(true);
        client.clear_cp_list();
        client.set_authenticated(false);
    }
    // Set before the arguments are checked, so every failing return below has to put JS_NOT_JOINED
    // back.
    client.set_join_state(request.try_join ? JS_TRYJOINING : JS_JOINING);

    // The lengths count only for a try join. A plain join with a user_name_length of -1 passes,
    // while a try join with -1 is refused.
    const bool no_authen =
        request.authen == nullptr || (request.try_join && request.authen_length <= 0);
    const bool no_name = request.user_name == nullptr || *request.user_name == '\0' ||
                         (request.try_join && request.user_name_length <= 0);
    if (no_authen || no_name) {
        if (!no_authen) m_log.error("Username empty");
        client.set_join_state(JS_NOT_JOINED);
        return INVALID_PARAM;
    }
    if (client.set_user_name(request.user_name) != SUCCESS) {
        client.set_join_state(JS_NOT_JOINED);
        return INVALID_PARAM;
    }
    client.calc_hashed_id();
    const std::string session = client.gen_session(client.get_session());
    client.set_session(session);
    client.add_session_history(session);

    // Must come before the bootstrap starts, or a result left from an earlier attempt would be
    // taken for this one's.
    client.clear_join_results();
    client.set_application(request.application);
    client.set_authen_msg(request.authen, request.authen_length);
    client.set_service_type(request.user_name, request.service_type);
    client.set_authenticated(false);
    client.set_reboot_flag(0);
    client.set_reboot_count(0);  // a new join starts with both reboots of a lost node
    client.clear_domain_isp();

    client.boot_from_host_cache();
    // Required even after booting from the host cache. Failures up to this point leave *result
    // untouched.
    if (request.bootstrap == nullptr) {
        m_log.error("No bootstrap info");
        client.set_join_state(JS_NOT_JOINED);
        return INVALID_PARAM;
    }
    m_log.debug("Bootstraping...");
    const AddressInfo& address = request.bootstrap->address;
    // strnlen bounds the read in case the text fills the whole field without a NUL.
    const std::string ip(address.udp_ip, strnlen(address.udp_ip, sizeof address.udp_ip));
    if (client.set_bootstrap(ip.c_str(), address.udp_port) != SUCCESS) {
        client.set_join_state(JS_NOT_JOINED);
        return INVALID_PARAM;
    }
    // Set before the bootstrap starts, so a quick answer already finds this state.
    client.set_state(PBOOTSTRAP);
    client.start_bootstrap(ip.c_str(), address.udp_port);

    JoinResult outcome = wait_result(request.try_join);
    if (outcome.code == PLEASE_WAIT) {
        m_log.debug("Delay wait for %dms for last sn", kExtraWaitMs);
        // Back to the default BOOTSTRAP_FAIL, so that a second wait that times out does not report
        // the old PLEASE_WAIT.
        outcome = JoinResult{};
        client.wait_join_result(kExtraWaitMs, &outcome);
        if (outcome.code == PLEASE_WAIT) {
            m_log.error("Join VYN failed,return code:%d", outcome.code);
            client.set_authenticated(false);
            client.set_join_state(JS_NOT_JOINED);
            if (result) *result = std::move(outcome);
            return PLEASE_WAIT;
        }
    }
    const int code = outcome.code;
    if (code == SUCCESS) {
        m_log.debug(request.try_join ? "Try join VYN success" : "Join VYN success");
        client.set_join_state(JS_JOINED);
    } else {
        m_log.error(request.try_join ? "Try join VYN failed,return code:%d"
                                     : "Join VYN failed,return code:%d",
                    code);
        client.set_authenticated(false);
        client.set_join_state(JS_NOT_JOINED);
    }
    if (result) *result = std::move(outcome);
    return code;
}

JoinResult JoinControl::wait_result(bool try_join) {
    m_log.debug(try_join ? "waiting for try join result" : "waiting for join result");
    JoinResult outcome;
    // With a transaction time-out of 8000 ms the first wait lasts up to 11000 ms, and a
    // PLEASE_WAIT adds up to 3000 ms more. If nothing arrives, the default outcome is returned.
    const int wait_ms = TransactionMgr::instance()->get_transaction_timeout() + kExtraWaitMs;
    m_client.wait_join_result(wait_ms, &outcome);
    return outcome;
}

}  // namespace VYNFramework
