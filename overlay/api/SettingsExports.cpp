// Time-out and transaction-mode settings and the application's socket callbacks.
#include <climits>

#include "Globals.h"
#include "api/VYNClient.h"
#include "node/Client.h"
#include "transaction/TransactionMgr.h"
#include "transport/Transport.h"

using namespace VYNFramework;

namespace {

// Seconds as milliseconds; 0 (refused by the setters) when the milliseconds do not fit.
int to_ms(int seconds) {
    // The limit is tested before multiplying, because a signed overflow would be undefined.
    // INT_MAX / 1000 is 2147483, so 2147483 s gives 2147483000 ms, while 2147484 s gives 0.
    return seconds > INT_MAX / 1000 ? 0 : seconds * 1000;
}

}  // namespace

int setTimeout(int transaction_timeout, int keepalive_base, int keepalive_timeout) {
    TransactionMgr* manager = TransactionMgr::instance();
    // The three values are taken independently: one refusal neither stops the later setters nor
    // undoes the earlier ones. For 10, 0, 30 the base is refused and the result is 1 | 4 = 5, so
    // complete success is 7 and not SUCCESS.
    int taken = 0;
    if (manager->set_global_transaction_timeout(to_ms(transaction_timeout)) == SUCCESS) taken |= 1;
    // The base is passed on in seconds, unlike the two time-outs around it, which the transaction
    // manager holds in milliseconds.
    if (g_client.set_keepalive_interval_base(keepalive_base) == SUCCESS) taken |= 2;
    if (manager->set_keepalive_timeout(to_ms(keepalive_timeout)) == SUCCESS) taken |= 4;
    return taken;
}

int getTimeout(int* transaction_timeout, int* keepalive_base, int* keepalive_timeout) {
    TransactionMgr* manager = TransactionMgr::instance();
    // The division drops any part of a second, so 1500 ms would read as 1. Values set through
    // setTimeout are whole seconds and come back unchanged.
    if (transaction_timeout) *transaction_timeout = manager->get_transaction_timeout() / 1000;
    if (keepalive_base) *keepalive_base = g_client.get_keepalive_interval_base();
    if (keepalive_timeout) *keepalive_timeout = manager->get_keepalive_timeout() / 1000;
    return SUCCESS;
}

int setTransactionTimerMode(int mode) {
    // Tested before the client is touched, so a refused mode leaves the current one in force.
    if (mode != AVERAGE && mode != STEP) return INVALID_PARAM;
    g_client.set_transaction_timer_mode(mode);
    return SUCCESS;
}

int getTransactionTimerMode() {
    return g_client.get_transaction_timer_mode();
}

int setTransactionRetransmitMode(int mode) {
    if (mode != FLOOD && mode != SLOW) return INVALID_PARAM;
    g_client.set_transaction_retransmit_mode(mode);
    return SUCCESS;
}

int getTransactionRetransmitMode() {
    return g_client.get_transaction_retransmit_mode();
}

int setVYNSocketCallback(int transport_type, SocketParseCallback parse,
                         SocketIndicationCallback indication, int* socket) {
    SocketImplement* target = g_transport.get_socket(transport_type);
    if (target == nullptr) return SOCKET_ERROR;
    if (socket != nullptr) *socket = target->get_socket();
    // Both callbacks are replaced on each call. To change just one, the caller has to pass the
    // other again, since a null in its place would remove it.
    target->set_parse_callback(parse);
    target->set_indication_callback(indication);
    return SUCCESS;
}
