/*
 * Publishes resources and follows an exchange that can bring several answers. on_response_ack
 * filters and counts each answer, decide works out whether to report it, wait for more or end,
 * report calls the application, and redirect moves the exchange to another node. The application
 * can stop the exchange by clearing the proceed flag during its callback. m_reported records that
 * the callback has been called, and the publish table is emptied when the publication fails.
 */
#include "transaction/LocalSetValue.h"

#include <cstring>

#include "ResultCode.h"
#include "node/AppCallbacks.h"
#include "node/Client.h"
#include "node/JsonText.h"
#include "node/ServiceHooks.h"
#include "protocol/VYNPMessage.h"
#include "protocol/VYNProtocolImp.h"
#include "transaction/CustomMessagePeer.h"
#include "transaction/LObject.h"
#include "transaction/OneShotTransaction.h"
#include "transaction/TransactionStarter.h"
#include "transaction/TransactionType.h"

namespace VYNFramework {
namespace {

constexpr uint16_t kSetOk = 200;
constexpr uint16_t kSetRedirect = 302;

void clear_publish_table() {
    if (ServiceHooks* hooks = ServiceHooks::instance()) hooks->clear_publish_table();
}

}  // namespace

int Local_Set_Value::check_state(LocalNode* node) {
    return require_connected(node);
}

// The key is the name of the single resource if present, else of the first one in the list;
// further resources do not show up in it. The buffer is zeroed first so that the early returns
// leave a terminated string.
void Local_Set_Value::fill_key(char (&key)[kKeySize]) const {
    std::memset(key, 0, sizeof key);
    const LObject* object = get_param() ? get_param()->get_object() : nullptr;
    if (object == nullptr) return;
    const resourceobject* first = nullptr;
    if (object->resource.present) {
        first = &object->resource;
    } else if (!object->resources.empty()) {
        first = &object->resources.front();
    }
    if (first == nullptr) return;
    // A negative length counts as 0, since converting it to size_t would give a huge one.
    const size_t length = first->name.length < 0 ? 0 : static_cast<size_t>(first->name.length);
    copy_text_field(key, sizeof key, std::string(first->name.text, length));
}

void Local_Set_Value::report_failure() {
    VYN_Param_Publish* param = get_param();
    // This return also skips emptying the publish table, so a caller that needs it empty without a
    // callback must do that itself.
    if (param == nullptr || param->get_callback() == nullptr) return;
    char key[kKeySize];
    fill_key(key);
    bool proceed = false;
    param->get_callback()->OnSetValueResponse(key, nullptr, 0, true, reported_id(), &proceed);
    m_reported = true;
    clear_publish_table();
}

int Local_Set_Value::excute() {
    return send_request(&VYNProtocolImp::set_value, "Fatal error,LObject NULL");
}

// Sorts one counted answer. With end index 3, a 200 naming a stored node as third answer and not
// flagged last is reported and sets delay_end; a 200 without a node as first answer (1 < 3) only
// sets wait. An end index of 0 turns both comparisons off. The stored pointer refers into message
// and is valid only as long as it is.
Local_Set_Value::Decision Local_Set_Value::decide(const VYNPMessage& message, bool last) {
    Decision decision;
    const auto count = static_cast<int32_t>(m_response_ids.size());
    if (message.status == kSetOk && !message.attr8.peers.empty()) {
        decision.stored = &message.attr8.peers.front();
        decision.report = true;
        const address_entry& address = decision.stored->addresses.entries[0];
        log(9, "This resource store on %s:%s:%d,response %d time", decision.stored->name.text,
            address.ip, address.port, count);
        if (last) {
            log(9, "Normal end transaction");
        } else if (m_end_response_index != 0 && count >= m_end_response_index) {
            log(9, "Delay end transaction");
            decision.delay_end = true;
        }
    } else if (m_end_response_index != 0 && count < m_end_response_index) {
        log(9, "Current response count %d less then end response index %d,will wait", count,
            m_end_response_index);
        decision.wait = true;
    } else {
        log(9, "Normal end transaction");
        decision.report = true;
    }
    return decision;
}

// Needs a callback, which on_response_ack checks before calling. A 200 passes one node, a 302
// passes none, and any other status becomes the failure report.
bool Local_Set_Value::report(const VYNPMessage& message, const Decision& decision, bool last,
                             bool* proceed) {
    VYN_Param_Publish* param = get_param();
    char key[kKeySize];
    fill_key(key);
    PeerAddress node{};
    node.name = sender_name(message.peer_info);
    if (decision.stored != nullptr) {
        const address_entry& address = decision.stored->addresses.entries[0];
        copy_text_field(node.address.udp_ip, sizeof node.address.udp_ip, address.ip);
        node.address.udp_port = address.port;
    }
    if (message.status != kSetOk && message.status != kSetRedirect) {
        log(1, "Fatal error,response code:%d", message.status);
        report_failure();
        return false;
    }
    // Kept because the callback may overwrite *proceed. Only a change from true to false cancels
    // the exchange; an answer that arrived with the flag off does not.
    const bool wanted = *proceed;
    const bool ok = message.status == kSetOk;
    param->get_callback()->OnSetValueResponse(key, ok ? &node : nullptr, ok ? 1 : 0, last,
                                              reported_id(), proceed);
    m_reported = true;
    if (wanted && !*proceed) {
        if (Client* client = Client::installed()) client->Cancel(reported_id(), nullptr);
    }
    // The answer above went out with last unset although the awaited count was reached, so a
    // second call without a node tells the application that this is the end.
    if (decision.delay_end) {
        param->get_callback()->OnSetValueResponse(key, nullptr, 0, true, reported_id(), proceed);
    }
    return true;
}

bool Local_Set_Value::redirect(const VYNPMessage& message) {
    Client* client = Client::installed();
    if (message.extra_peers.empty() || client == nullptr) {
        log(1, "302 without next hop error");
        report_failure();
        return false;
    }
    const peerinfo& hop = message.extra_peers.front();
    int index = 0;
    if (client->get_prefer_address(hop.addresses, &index) != SUCCESS) {
        log(1, "302 without next hop error");
        report_failure();
        return false;
    }
    const int redirects = get_param()->get_redirects();
    if (redirects >= VYN_Param::kMaxRedirects) {
        log(1, "Redirected %d times,will not follow another", redirects);
        report_failure();
        return false;
    }
    const address_entry& address = hop.addresses.entries[index];
    // Read before hand_over so that the failure path below can put it back; report_failure would
    // otherwise find no callback.
    ISetValueCallBack* callback = get_param()->get_callback();
    VYN_Param_Publish* next = hand_over(address.ip, address.port);
    next->set_redirects(redirects + 1);
    // A return of 0 means that nothing was started; any other value is taken as success.
    if (start_transaction(LOCAL_SET_VALUE, next) != 0) return true;
    // The replacement did not start (its parameter is gone): the application still hears.
    get_param()->set_callback(callback);
    report_failure();
    return false;
}

int Local_Set_Value::on_response_ack(VYNPMessage* message) {
    int ended = SUCCESS;
    if (ended_by_status(message, &ended)) return ended;
    VYN_Param_Publish* param = get_param();
    // The answer is still consumed and ends the transaction, but the application is not called.
    if (param->get_ignore_response()) {
        delete this;
        return SUCCESS;
    }
    if (message->status == kSetOk && !message->attr39.present) {
        log(1, "ResponseACK message without response param");
        return INVALID_PARAM;
    }
    // An answer refused here leaves the transaction running; it is neither reported nor able to
    // end it.
    if (!count_response(*message,
                        "ResponseACK message without response id,version may be too old")) {
        return ALREADY_EXIST;
    }
    note_answer(*message);
    // Starts as the super node's wish to continue and may be cleared by the application inside
    // report, so the redirect and the waiting below obey both sides.
    bool proceed = message->attr39.continue_flag != 0;
    const bool last = message->attr39.last_response != 0;
    take_end_flag(*message, last);
    const Decision decision = decide(*message, last);
    log(9, "Local_Set_Value::on_response_ack : %d,continue:%s,last node:%s", message->status,
        yes_no(proceed), yes_no(last));
    if (param->get_callback() != nullptr && decision.report &&
        !report(*message, decision, last, &proceed)) {
        delete this;
        return SHOULD_NOT_BE_HERE;
    }
    // A redirect that went on elsewhere keeps the publish table: the new publication fills it.
    // One that could not has reported the failure and ends here.
    if (proceed && message->status == kSetRedirect && !redirect(*message)) {
        // Needed for a publication without a callback, where report_failure returns before
        // emptying the table.
        clear_publish_table();
        stop_now();
        return SUCCESS;
    }
    const bool redirected = proceed && message->status == kSetRedirect;
    if (message->status != kSetOk && !redirected) clear_publish_table();
    // Two cases stay open: a 200 that wants to continue and is neither last nor the delayed end,
    // and an answer that decide marked as wait. The second holds even when proceed is off. A
    // redirected exchange never waits, as its replacement carries on.
    if (!redirected &&
        ((message->status == kSetOk && proceed && !last && !decision.delay_end) || decision.wait)) {
        log(9, "Waiting for later response,won't stop transaction");
        m_waiting_later = true;
        return SUCCESS;
    }
    stop_now();
    return SUCCESS;
}

int Local_Set_Value::handle_terminate(ICancelCallback* callback) {
    log(9, "handle_terminate()");
    // Sent before the base ends the transaction, while its data is still there to build the cancel
    // from.
    send_cancel();
    return Transaction::handle_terminate(callback);
}

bool Local_Set_Value::final_report_due() const {
    // True only while a callback is held and this object has not called it yet.
    return get_param() != nullptr && get_param()->get_callback() != nullptr && !m_reported;
}

}  // namespace VYNFramework
