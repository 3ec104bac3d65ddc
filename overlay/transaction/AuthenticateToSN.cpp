/*
 * Logs the node in to a super node and routes the outcome. excute takes the client's authenticated
 * flag as a token and sends the request; the object then lives until an answer, an ack or the
 * final timeout deletes it. The outcome goes to the join waiter or, as an activate code, to a
 * successor not yet dispatched, while a reboot reports to the application instead. m_holds_token
 * and m_success together decide whether the flag is cleared when the object goes.
 */
#include "transaction/AuthenticateToSN.h"

#include <cstring>

#include "ResultCode.h"
#include "node/Client.h"
#include "node/JsonText.h"
#include "protocol/VYNPMessage.h"
#include "protocol/VYNProtocolImp.h"
#include "src/worker/VYNDispatcher.h"
#include "transaction/ClientSteps.h"
#include "transaction/LogonList.h"
#include "transaction/RemoteKeepAlive.h"
#include "transaction/TransactionMgr.h"

namespace VYNFramework {

Authenticate_To_SN::~Authenticate_To_SN() {
    // on_login_failure and a 410 outside a reboot leave the token held and rely on this to clear
    // the flag. A token already given back is not cleared again, because another login may have
    // taken it since.
    if (m_holds_token && !m_success) {
        if (Client* client = Client::installed()) client->set_authenticated(false);
    }
}

uint32_t Authenticate_To_SN::own_id() const {
    return m_param ? m_param->get_transaction_id() : 0;
}

bool Authenticate_To_SN::reports_to_waiter() const {
    return m_next == nullptr || m_next_dispatched;
}

// Callers must have seen reports_to_waiter() return false, because m_next is used without a null
// check. The activate code is set before the dispatch so that the successor already carries it
// when the dispatcher gets it.
void Authenticate_To_SN::hand_over(int code) {
    log(9, "Will switch to next transaction:%s,activate code:%d",
        m_mgr->make_transaction_id(m_next_id).c_str(), code);
    m_next->set_activate_code(code);
    VYNDispatcher::instance()->dispatch(m_next);
    set_next_dispatched(1);
}

void Authenticate_To_SN::release_token(Client& client) {
    if (!m_holds_token) return;
    // Forgetting the token first makes a later call, and the destructor, leave the flag alone.
    m_holds_token = false;
    client.set_authenticated(false);
}

int Authenticate_To_SN::check_state(LocalNode*) {
    // Login is allowed in any state, since it is the step that makes the node connected.
    return SUCCESS;
}

int Authenticate_To_SN::excute() {
    const int result = send_login();
    // A successor still waiting hears the failure (it reports to its own application).
    if (result != SUCCESS && !reports_to_waiter()) hand_over(result);
    return result;
}

int Authenticate_To_SN::send_login() {
    Client* client = Client::installed();
    if (client == nullptr) return NULL_POINTER;
    // This has to come before the token is taken: afterwards the authenticated flag would be this
    // login's own and would look like a finished reboot.
    if (reboot_already_done(*client, *this)) return INVALID_STATE;
    VYN_Param_Authenticate* param = get_param();
    if (param == nullptr || m_message == nullptr) return NULL_POINTER;
    // This fails while another login runs and also after one has succeeded, since success keeps
    // the flag set. m_holds_token stays false then, so this object never clears a flag that
    // belongs to another login.
    if (!client->take_authenticated()) {
        log(1, "Another authenticate transaction is running now.");
        return INVALID_STATE;
    }
    m_holds_token = true;
    log(9, "Get authenticate token,authenticate transaction is running");
    const bool force = param->get_force_login() != 0;
    log(5, force ? "Force login" : "Try login");
    const int result = VYNProtocolImp::instance()->authenticate(param->get_user_name().c_str(),
                                                                param->get_authen_msg().c_str(),
                                                                force, own_id(), m_message);
    if (result != SUCCESS) {
        // No request goes out, so the token is returned at once. A failed send below leaves it
        // held instead, until a later handler or the destructor gives it back.
        release_token(*client);
        return result;
    }
    encode_request();
    return send(flood_mode());
}

// Deletes the object on every path, so the caller must not touch it afterwards. The base's result
// is not looked at: the status alone picks the handler, and everything except 200 and 410,
// including 401, counts as a failure.
int Authenticate_To_SN::on_response_ack(VYNPMessage* message) {
    Transaction::on_response_ack(message);
    if (message == nullptr) {
        delete this;
        return NULL_POINTER;
    }
    if (message->status == 200) {
        on_login_success(message);
    } else if (message->status == 410) {
        on_login_conflict(message);
    } else {
        on_login_failure(message);
    }
    delete this;
    return SUCCESS;
}

void Authenticate_To_SN::store_login_info(Client& client, const VYNPMessage& message) {
    const type36_attr& payload = message.attr36;
    if (!payload.present || payload.len1 == 0) return;
    // The length is found by scanning, bounded by the field size, so a text that fills the field
    // without a terminator is not overrun. len1 only tells whether there is any text.
    JsonDoc doc = parse_json(payload.text1, strnlen(payload.text1, type36_attr::kMaxText1));
    if (!doc) return;
    struct Item {
        const char* key;
        const char* line;
        void (Client::*set)(const std::string&);
        Client::LoginItem item;
    };
    static const Item kItems[] = {
        {"domain", "Set domain to %s", &Client::set_domain, Client::ITEM_DOMAIN},
        {"isp", "Set isp to %s", &Client::set_isp, Client::ITEM_ISP},
        {"mapped_domain", "Set mapped domain to %s", &Client::set_mapped_domain,
         Client::ITEM_MAPPED_DOMAIN},
        {"mapped_isp", "Set mapped isp to %s", &Client::set_mapped_isp, Client::ITEM_MAPPED_ISP},
    };
    // A key missing from the JSON still reaches its setter, with the value left from the failed
    // lookup, but is neither logged nor marked as answered. The address and port below are stored
    // only when present.
    for (const Item& item : kItems) {
        std::string value;
        const bool answered = json_string(doc.get(), item.key, &value);
        if (answered) log(9, item.line, value.c_str());
        (client.*item.set)(value);
        if (answered) client.mark_answered(item.item);
    }
    std::string ip;
    if (json_string(doc.get(), "ip", &ip)) {
        log(9, "Set public ip to %s", ip.c_str());
        client.set_public_ip(ip);
    }
    int port = 0;
    if (json_number(doc.get(), "port", &port)) {
        // The log and the stored port both keep the low 16 bits: 65616 would become 80 in each.
        log(9, "Set public port to %d", port & 0xffff);
        client.set_public_port(static_cast<uint16_t>(port));
    }
}

int Authenticate_To_SN::on_login_success(VYNPMessage* message) {
    Client* client = Client::installed();
    if (client == nullptr) return NULL_POINTER;
    // From here on the destructor leaves the authenticated flag set, which is what keeps the node
    // logged in.
    m_success = true;
    client->add_candidate(message->peer_info, true, true, true);
    // The login data is stored before the state becomes PCONNECTED, because commands from a super
    // node are accepted in that state and are compared with the public address set here.
    store_login_info(*client, *message);
    client->set_state(PCONNECTED);
    if (!client->is_parallel_join()) client->probe_all_sn();
    if (client->is_reboot_flag()) {
        client->set_reboot_count(0);
        log(9, "Reboot success");
        // The reboot flag is cleared only after this report, so OnError still runs with it set.
        report_app_error(*client, *this, RECONNECTED, result_name(RECONNECTED), client);
        client->set_reboot_flag(0);
    } else if (reports_to_waiter()) {
        log(9, "Authenticate success");
        client->post_join_result(JoinResult{own_id(), SUCCESS, {}});
    } else {
        hand_over(200);
    }
    return SUCCESS;
}

int Authenticate_To_SN::on_login_conflict(VYNPMessage* message) {
    Client* client = Client::installed();
    if (client == nullptr) return NULL_POINTER;
    // An answer without the logon attribute is a refusal all the same: it ends the join (or
    // the reboot) with 410 and no records.
    const type36_attr& payload = message->attr36;
    LogonList logons;
    if (payload.present && payload.len1 > 0) {
        logons = parse_logons(payload.text1, strnlen(payload.text1, type36_attr::kMaxText1));
    } else {
        // The reboot report passes this as both text and parameter, so it is filled in even
        // without records.
        logons.printed = "[]";
    }
    if (client->is_reboot_flag()) {
        client->set_reboot_count(0);
        log(9, "Reboot failed for user already logon somewhere else");
        report_app_error(*client, *this, REMOTE_LOGON, logons.printed, client,
                         logons.printed.c_str());
        // The token is returned here rather than in the destructor, so that the flag is already
        // clear when the state becomes INITIAL.
        release_token(*client);
        client->set_state(INITIAL);
    } else if (reports_to_waiter()) {
        if (!logons.records.empty()) {
            const LogonInfo& first = logons.records.front();
            log(9, "User already logon from <%s:%d,%s:%d,%s,%s>", first.public_ip,
                first.public_port, first.local_ip, first.local_port, first.domain, first.isp);
        }
        // The records are moved last, after the log line above has read the first one.
        client->post_join_result(JoinResult{own_id(), 410, std::move(logons.records)});
    } else {
        hand_over(410);
    }
    return SUCCESS;
}

int Authenticate_To_SN::on_login_failure(VYNPMessage* message) {
    Client* client = Client::installed();
    if (client == nullptr) return NULL_POINTER;
    client->add_candidate(message->peer_info, true, true, false);
    if (reports_to_waiter()) {
        // The id is 0 here and on a timeout, whereas the 200 and 410 results carry the
        // transaction's own id.
        client->post_join_result(JoinResult{0, message->status, {}});
    } else {
        hand_over(message->status);
    }
    return SUCCESS;
}

int Authenticate_To_SN::handle_timeout() {
    const int result = Transaction::handle_timeout();
    // CONTINUE means another try: the request already encoded is sent again and the object lives
    // on. Any other result from the base ends the login as TIMEOUT.
    if (result == CONTINUE) return send(flood_mode());
    if (Client* client = Client::installed()) {
        // The token goes back before the super node is dropped: an emptied list reboots, and
        // the reboot's bootstrap must not find the node authenticated.
        release_token(*client);
        if (reports_to_waiter()) {
            client->post_join_result(JoinResult{0, TIMEOUT, {}});
        } else {
            hand_over(TIMEOUT);
        }
        client->delete_cp(m_param->get_ip().c_str(), static_cast<uint16_t>(m_param->get_port()),
                          m_param->get_transport());
    }
    delete this;
    return TIMEOUT;
}

int Authenticate_To_SN::on_ack(VYNPMessage* message) {
    Transaction::on_ack(message);
    delete this;
    return SUCCESS;
}

}  // namespace VYNFramework
