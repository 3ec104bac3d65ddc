/*
 * Runs a lookup whose result may come in several answers. on_response_ack counts each answer,
 * notes the end flag, and hands a 200 to on_value_response, which either delivers values to the
 * lookup's callback or starts sends of the attached message. The exchange ends once the count
 * reaches m_end_response_index, on a failure, or when no more is wanted. m_end_reported and the
 * clearing of the message's callback keep the final report from being made twice, and m_processed
 * carries what was already taken from one answer to the next.
 */
#include "transaction/LocalGetValue.h"

#include <cstring>

#include "ResultCode.h"
#include "node/AppCallbacks.h"
#include "node/Client.h"
#include "node/JsonText.h"
#include "node/LevelLog.h"
#include "node/LocalNode.h"
#include "protocol/VYNPMessage.h"
#include "protocol/VYNProtocolImp.h"
#include "transaction/CustomMessagePeer.h"
#include "transaction/LObject.h"

namespace VYNFramework {
namespace {

constexpr uint16_t kGetOk = 200;

}  // namespace

int Local_Get_Value::check_state(LocalNode* node) {
    if (node == nullptr) return NULL_POINTER;
    const int state = node->get_state();
    return state == PCONNECTED || state == PBOOTSTRAPSENT ? SUCCESS : INVALID_STATE;
}

int Local_Get_Value::excute() {
    return send_request(&VYNProtocolImp::get_value, nullptr);
}

VYN_Param_Custom_Message* Local_Get_Value::follow_up() const {
    // Null when there is no next parameter, and also when it is of another type, so callers need
    // only one check.
    return get_param() ? dynamic_cast<VYN_Param_Custom_Message*>(get_param()->get_next_param())
                       : nullptr;
}

LookupValueFilter Local_Get_Value::filter() {
    // A new filter is made for each answer; what was already taken is remembered in m_processed,
    // not in the filter.
    return LookupValueFilter(m_processed,
                             [this](int level, const char* line) { log(level, "%s", line); });
}

void Local_Get_Value::fill_key(char (&key)[kKeySize]) const {
    const LObject* object = get_param() ? get_param()->get_object() : nullptr;
    copy_text_field(key, sizeof key, object ? object->key : std::string());
}

void Local_Get_Value::call(const NodeName& owner, const char* value, int length, int status,
                           bool* proceed) {
    char key[kKeySize];
    fill_key(key);
    // The callback gets a writable pointer, so it is given a copy and the caller's record stays
    // unchanged.
    NodeName name = owner;
    get_param()->get_callback()->OnGetValueResponse(key, value, length, status, &name,
                                                    reported_id(), proceed);
    m_reported = true;
    // From here final_report_due is false for a lookup with its own callback.
    if (status == 1) m_end_reported = true;
}

void Local_Get_Value::report_failure() {
    VYN_Param_Lookup* param = get_param();
    if (param == nullptr) return;
    // The lookup's own callback comes first; the attached message's callback is used only when the
    // lookup has none.
    if (param->get_callback() != nullptr) {
        bool proceed = false;
        call(NodeName{}, nullptr, 0, 1, &proceed);
        return;
    }
    VYN_Param_Custom_Message* message = follow_up();
    if (message == nullptr || message->get_callback() == nullptr) return;
    NodeName destination = message_destination(message->get_key());
    // A non-zero original id wins: with original id 7 and own id 12 the callback is given 7.
    const unsigned id = message->get_ori_transaction_id() != 0 ? message->get_ori_transaction_id()
                                                               : message->get_transaction_id();
    int message_id = message->get_message_id();
    bool proceed = false;
    log(9, "before OnSendMessageResponse(failed)");
    message->get_callback()->OnSendMessageResponse(&destination, nullptr, 0, id, &message_id,
                                                   nullptr, 0, true, &proceed);
    // That was the final report of the message: it is made once.
    message->set_callback(nullptr);
    m_end_reported = true;
    log(9, "after OnSendMessageResponse(failed)");
}

void Local_Get_Value::cancel_remote() {
    // Both take_values and handle_terminate come here; the flag lets only the first of them send a
    // cancel.
    if (get_param() == nullptr || m_remote_cancelled) return;
    log(9, "Canceling remote transaction %x", get_param()->get_transaction_id());
    send_cancel();
    m_remote_cancelled = true;
}

int Local_Get_Value::handle_terminate(ICancelCallback* callback) {
    cancel_remote();
    return Transaction::handle_terminate(callback);
}

bool Local_Get_Value::final_report_due() const {
    const VYN_Param_Lookup* param = get_param();
    if (param == nullptr) return false;
    if (param->get_callback() != nullptr) return !m_end_reported;
    const VYN_Param_Custom_Message* message = follow_up();
    // For a message lookup the callback itself is the marker: report_failure and send_to_addresses
    // clear it once the report is made or has passed to the sends.
    return message != nullptr && message->get_callback() != nullptr;
}

void Local_Get_Value::hand_over_extras(VYN_Param_Lookup& from, VYN_Param_Lookup& to) {
    // The attached message must go along, or follow_up would find nothing on the new parameter and
    // the message would never be sent.
    to.set_next_param(from.take_next_param());
}

int Local_Get_Value::on_response_ack(VYNPMessage* message) {
    int ended = SUCCESS;
    if (ended_by_status(message, &ended)) return ended;
    if (message->status == kGetOk && !message->attr39.present) {
        log(1, "ResponseACK message without response param");
        return INVALID_PARAM;
    }
    // An answer that is not counted stops here, before it can deliver anything or affect the end
    // of the exchange.
    if (!count_response(*message, "ResponseACK message without response id")) {
        return ALREADY_EXIST;
    }
    // Starts as the super node's wish to continue; on_value_response and the application's
    // callback may change it.
    bool proceed = message->attr39.continue_flag != 0;
    const bool last = message->attr39.last_response != 0;
    // Must come before on_value_response, which compares the response count with the end index.
    take_end_flag(*message, last);
    log(9, "Local_Get_Value::on_response_ack : %d,id : %d,continue:%s,last node:%s",
        message->status, message->attr38.present ? static_cast<int>(message->attr38.value) : 0,
        yes_no(proceed), last ? "EndGetValue" : "InGetValue");
    // Any other status, a redirect included, is a failure: a lookup does not follow redirects.
    if (message->status == kGetOk) {
        on_value_response(*message, &proceed, last);
    } else {
        report_failure();
    }
    note_answer(*message);
    // A failure report is final: the lookup does not wait on after it.
    if (message->status == kGetOk && proceed && !m_end_reported &&
        response_count() < m_end_response_index) {
        log(9, "Waiting for later response,won't stop transaction");
        // Leaves the transaction alive for the answers still to come.
        m_waiting_later = true;
        return SUCCESS;
    }
    // Reached after a failure or final report, when proceed is false, or when the count is
    // complete.
    stop_now();
    return SUCCESS;
}

void Local_Get_Value::on_value_response(const VYNPMessage& message, bool* proceed, bool last) {
    // Answers can arrive out of order. With an end index of 3 and two answers counted, 2 >= 3 is
    // false and the lookup waits, even if the end answer is already here; the third answer makes
    // it true.
    const bool complete = response_count() >= m_end_response_index;
    if (get_param()->get_callback() == nullptr) {
        // The end answer starts no sends; its flag only helps to decide when the exchange is over.
        if (!last) send_to_addresses(message);
        if (complete && m_end_response_index != 0) {
            report_failure();  // reaches the message's callback only while no send started
        } else if (last) {
            log(3, "End flag comes before all response arrived,ignore");
            *proceed = true;
        }
        return;
    }
    if (message.resources.empty()) {
        log(1, "Error,lookup response 200OK without any resource");
        report_failure();
        return;
    }
    // The owner is the sender's name, cut to the 32 bytes of a NodeName.
    const NodeName owner = sender_name(message.peer_info);
    // An end answer delivers no value of its own: it either finishes the lookup or, with answers
    // outstanding, turns proceed back on to wait for them.
    if (last) {
        if (complete) {
            end_when_complete(owner, proceed, "Normal end transaction");
        } else {
            log(9, "Current response count %d less then end response index %d,will wait",
                response_count(), m_end_response_index);
            *proceed = true;
        }
        return;
    }
    take_values(message, owner, proceed);
    // The answer that completes the count ends the exchange, whatever it delivered.
    if (complete) end_when_complete(owner, proceed, "Delay end transaction");
}

int Local_Get_Value::take_values(const VYNPMessage& message, const NodeName& owner, bool* proceed) {
    const LObject* object = get_param()->get_object();
    if (object == nullptr || object->kind != LObject::kValueLookup) return INVALID_PARAM;
    const LookupValue value = filter().take_value(message.resources.front());
    // A missed or failed value makes no callback call, and proceed keeps its value.
    if (value.missed || value.result != SUCCESS) return value.result;
    // Remembered so that a stop chosen by the callback can be told from one the super node had
    // already asked for.
    const bool wanted = *proceed;
    // The callback gets a zero-terminated text: a zero byte inside the value ends it.
    call(owner, value.text.c_str(), static_cast<int>(std::strlen(value.text.c_str())), 0, proceed);
    if (wanted && !*proceed) {
        // Only a change from true to false made by the callback gets here: the super node is told
        // first, then the client cancels the lookup under the id the application knows.
        cancel_remote();
        if (Client* client = Client::installed()) client->Cancel(reported_id(), nullptr);
    }
    return SUCCESS;
}

void Local_Get_Value::end_when_complete(const NodeName& owner, bool* proceed, const char* line) {
    // A failure reported earlier already was the final call.
    if (m_end_reported) return;
    log(9, "%s", line);
    *proceed = false;
    // Whatever the callback writes to proceed, on_response_ack will not wait on, because call has
    // set m_end_reported.
    call(owner, nullptr, 0, 1, proceed);
}

int Local_Get_Value::send_to_addresses(const VYNPMessage& message) {
    VYN_Param_Custom_Message* follow = follow_up();
    if (follow == nullptr) {
        log(1, "No send message param");
        return 0;
    }
    if (message.resources.empty()) {
        log(1, "No resource exist return");
        report_failure();
        return 0;
    }
    // Called by the filter for an address; it puts that address into the message parameter and
    // starts a send, and its result goes back to the filter.
    const auto send = [&](const LookupAddress& address) {
        follow->set_ip(address.ip);
        follow->set_port(address.port);
        log(9, "Will send message id=%d,string=\"%s\" to %s addr:%s:%d", follow->get_message_id(),
            message_summary(follow->get_data()).c_str(), follow->get_key().c_str(),
            address.ip.c_str(), address.port);
        Client* client = Client::installed();
        if (client == nullptr) return static_cast<int>(NULL_POINTER);
        int message_id = follow->get_message_id();
        // The sends get the lookup's reported id, so the application sees one id for the message.
        // Local copies are passed because the call takes pointers.
        unsigned id = reported_id();
        return client->SendMsgToAddress(follow->get_key().c_str(), address.ip.c_str(), address.port,
                                        &message_id, follow->get_data().data(),
                                        static_cast<int>(follow->get_data().size()),
                                        follow->get_callback(), follow->get_flag() != 0, &id);
    };
    // Only the first resource of the answer is searched for addresses.
    const LookupSends sends = filter().take_addresses(message.resources.front(), send);
    // The message keeps its callback here, so a later answer can still start a send, or a failure
    // can still be reported.
    if (sends.started == 0) {
        log(1, "Can't get any resource");
        return 0;
    }
    // The sends report to the application from now on; a later failure of the lookup does not.
    follow->set_callback(nullptr);
    return sends.started;
}

}  // namespace VYNFramework
