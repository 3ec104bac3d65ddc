#include "transaction/LocalSetValue.h"

#include <cstring>

#include "ResultCode.h"
#include "node/AppCallbacks.h"
#include "node/Client.h"
#include "node/JsonText.h"
#include "node/LocalNode.h"
#include "node/ServiceHooks.h"
#include "protocol/VYNPMessage.h"
#include "protocol/VYNProtocolImp.h"
#include "src/worker/VYNDispatcher.h"
#include "transaction/LObject.h"
#include "transaction/OneShotTransaction.h"
#include "transaction/TransactionMgr.h"
#include "transaction/TransactionStarter.h"
#include "transaction/TransactionType.h"

namespace VYNFramework {
namespace {

constexpr uint16_t kOk = 200;
constexpr uint16_t kRedirect = 302;
constexpr uint16_t kUnauthorized = 401;
constexpr uint16_t kGone = 410;
constexpr size_t kNameSize = 32;

void clear_publish_table() {
    if (ServiceHooks* hooks = ServiceHooks::instance()) hooks->clear_publish_table();
}

const char* yes_no(bool value) {
    return value ? "yes" : "no";
}

}  // namespace

int Local_Set_Value::check_state(LocalNode* node) {
    return require_connected(node);
}

uint32_t Local_Set_Value::reported_id() const {
    const VYN_Param_Publish* param = get_param();
    if (param == nullptr) return 0;
    return param->get_ori_transaction_id() != 0 ? param->get_ori_transaction_id()
                                                : param->get_transaction_id();
}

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
    const size_t length = first->name.length < 0 ? 0 : static_cast<size_t>(first->name.length);
    std::memcpy(key, first->name.text, length < kKeySize - 1 ? length : kKeySize - 1);
}

void Local_Set_Value::report_failure() {
    VYN_Param_Publish* param = get_param();
    if (param == nullptr || param->get_callback() == nullptr) return;
    char key[kKeySize];
    fill_key(key);
    bool proceed = false;
    param->get_callback()->OnSetValueResponse(key, nullptr, 0, true, reported_id(), &proceed);
    m_reported = true;
    clear_publish_table();
}

int Local_Set_Value::excute() {
    log(9, "Start with activate code %d", get_activate_code());
    int result = SUCCESS;
    if (get_activate_code() != 200) {
        result = INVALID_STATE;
    } else if (get_param() == nullptr || get_param()->get_object() == nullptr) {
        log(0, "Fatal error,LObject NULL");
        return NULL_POINTER;
    } else if (m_message == nullptr) {
        result = NULL_POINTER;
    } else {
        result = VYNProtocolImp::instance()->set_value(get_param()->get_object(), m_message,
                                                       get_param()->get_transaction_id());
        if (result == SUCCESS) {
            encode_request();
            return send(flood_mode());
        }
    }
    report_failure();
    return result;
}

bool Local_Set_Value::count_response(const VYNPMessage& message) {
    if (!message.attr38.present) {
        log(3, "ResponseACK message without response id,version may be too old");
        return true;
    }
    const auto id = static_cast<int32_t>(message.attr38.value);
    if (!m_response_ids.insert(id).second) {
        log(3, "ResponseACK with id %d re-transmitted,ignore", id);
        return false;
    }
    return true;
}

Local_Set_Value::Decision Local_Set_Value::decide(const VYNPMessage& message, bool last) {
    Decision decision;
    const auto count = static_cast<int32_t>(m_response_ids.size());
    if (message.status == kOk && !message.attr8.peers.empty()) {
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

bool Local_Set_Value::report(const VYNPMessage& message, const Decision& decision, bool last,
                             bool* proceed) {
    VYN_Param_Publish* param = get_param();
    char key[kKeySize];
    fill_key(key);
    PeerAddress node{};
    const size_t name_length =
        message.peer_info.name.length < 0 ? 0 : static_cast<size_t>(message.peer_info.name.length);
    std::memcpy(node.name.name, message.peer_info.name.text,
                name_length < kNameSize ? name_length : kNameSize);
    if (decision.stored != nullptr) {
        const address_entry& address = decision.stored->addresses.entries[0];
        copy_text_field(node.address.udp_ip, sizeof node.address.udp_ip, address.ip);
        node.address.udp_port = address.port;
    }
    if (message.status != kOk && message.status != kRedirect) {
        log(1, "Fatal error,response code:%d", message.status);
        report_failure();
        return false;
    }
    const bool wanted = *proceed;
    const bool ok = message.status == kOk;
    param->get_callback()->OnSetValueResponse(key, ok ? &node : nullptr, ok ? 1 : 0, last,
                                              reported_id(), proceed);
    m_reported = true;
    if (wanted && !*proceed) {
        if (Client* client = Client::installed()) client->Cancel(reported_id(), nullptr);
    }
    if (decision.delay_end) {
        param->get_callback()->OnSetValueResponse(key, nullptr, 0, true, reported_id(), proceed);
    }
    return true;
}

VYN_Param_Publish* Local_Set_Value::hand_over(const std::string& ip, uint16_t port) {
    VYN_Param_Publish* param = get_param();
    auto* next = new VYN_Param_Publish();
    next->set_ip(ip);
    next->set_port(port);
    next->set_transport(1);
    next->set_ori_transaction_id(param->get_transaction_id());
    next->set_reauth_retry(param->get_reauth_retry());
    next->set_ignore_response(param->get_ignore_response());
    next->set_object(param->take_object());
    next->set_callback(param->get_callback());
    param->set_callback(nullptr);
    return next;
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
    const address_entry& address = hop.addresses.entries[index];
    ISetValueCallBack* callback = get_param()->get_callback();
    if (start_transaction(LOCAL_SET_VALUE, hand_over(address.ip, address.port)) != 0) return true;
    // The replacement did not start (its parameter is gone): the application still hears.
    get_param()->set_callback(callback);
    report_failure();
    return false;
}

int Local_Set_Value::on_response_ack(VYNPMessage* message) {
    if (message == nullptr) {
        report_failure();
        delete this;
        return NULL_POINTER;
    }
    if (message->status == kUnauthorized) {
        bool connected = false;
        bool access = false;
        LocalNode* node = LocalNode::instance();
        if (node == nullptr || !node->find_candidate(message->peer_info, &connected, &access)) {
            log(1, "Not access SN,won't re-authenticate");
            report_failure();
        } else if (connected && access) {
            node->set_authenticated(false);
            if (get_param()->get_reauth_retry()) {
                login_then_publish(get_param()->get_ip(),
                                   static_cast<uint16_t>(get_param()->get_port()));
            }
        }
        delete this;
        return SUCCESS;
    }
    if (message->status == kGone) {
        log(1, "Current session is invalid,logoff now");
        force_logoff(true);
        delete this;
        return SUCCESS;
    }
    VYN_Param_Publish* param = get_param();
    if (param->get_ignore_response()) {
        delete this;
        return SUCCESS;
    }
    if (message->status == kOk && !message->attr39.present) {
        log(1, "ResponseACK message without response param");
        return INVALID_PARAM;
    }
    if (!count_response(*message)) return ALREADY_EXIST;
    if (Client* client = Client::installed()) {
        if (client->cp_count() < 5) client->add_candidate_sn(message->peer_info, true, true);
    }
    bool proceed = message->attr39.continue_flag != 0;
    const bool last = message->attr39.last_response != 0;
    if (last) {
        if (message->attr38.present) {
            m_end_response_index = static_cast<int32_t>(message->attr38.value);
            log(9, "Got end response id %d", m_end_response_index);
        } else {
            m_end_response_index = 0;
            log(9, "No response id exist,set end response to %d", m_end_response_index);
        }
    }
    const Decision decision = decide(*message, last);
    log(9, "Local_Set_Value::on_response_ack : %d,continue:%s,last node:%s", message->status,
        yes_no(proceed), yes_no(last));
    if (param->get_callback() != nullptr && decision.report &&
        !report(*message, decision, last, &proceed)) {
        delete this;
        return SHOULD_NOT_BE_HERE;
    }
    // A redirect that went on elsewhere keeps the publish table: the new publication fills it.
    bool redirected = false;
    if (proceed && message->status == kRedirect) redirected = redirect(*message);
    if (message->status != kOk && !redirected) clear_publish_table();
    if (!redirected &&
        ((message->status == kOk && proceed && !last && !decision.delay_end) || decision.wait)) {
        log(9, "Waiting for later response,won't stop transaction");
        m_waiting_later = true;
        return SUCCESS;
    }
    log(9, "Stopping transaction now");
    stop_timer();
    delete this;
    return SUCCESS;
}

bool Local_Set_Value::login_then_publish(const std::string& ip, uint16_t port) {
    LocalNode* node = LocalNode::instance();
    if (node == nullptr) return false;
    auto* login_param = new VYN_Param_Authenticate();
    login_param->set_user_name(node->get_user_name());
    login_param->set_authen_msg(node->get_authen_msg());
    login_param->set_ip(ip);
    login_param->set_port(port);
    login_param->set_transport(1);
    login_param->set_ori_transaction_id(get_param()->get_transaction_id());
    uint32_t login_id = 0;
    uint32_t publish_id = 0;
    Transaction* login = m_mgr->create_transaction(AUTHENTICATE_TO_SN, &login_id);
    Transaction* publish = m_mgr->create_transaction(LOCAL_SET_VALUE, &publish_id);
    login_param->set_transaction_id(login_id);
    const bool built = login != nullptr && publish != nullptr && login->adopt_param(login_param);
    if (!built) {
        if (login == nullptr || login->get_base_param() != login_param) delete login_param;
        delete login;
        delete publish;
        return false;
    }
    VYN_Param_Publish* publish_param = hand_over(ip, port);
    publish_param->set_transaction_id(publish_id);
    publish->adopt_param(publish_param);
    login->set_next(publish);
    VYNDispatcher::instance()->dispatch(login);
    return true;
}

int Local_Set_Value::move_to_next_hop() {
    LocalNode* node = LocalNode::instance();
    Client* client = Client::installed();
    if (node != nullptr) node->set_authenticated(false);
    peerinfo next;
    next.clear();
    peerinfo target;
    target.clear();
    target.addresses.count = 1;
    copy_text_field(target.addresses.entries[0].ip, sizeof target.addresses.entries[0].ip,
                    get_param()->get_ip());
    target.addresses.entries[0].port = static_cast<uint16_t>(get_param()->get_port());
    int index = 0;
    if (client == nullptr || client->get_cp(false, next) != SUCCESS ||
        Client::same_address(next, target) ||
        client->get_prefer_address(next.addresses, &index) != SUCCESS) {
        log(1, "No next hop error");
        report_failure();
        return NO_SN;
    }
    const address_entry& address = next.addresses.entries[index];
    // Whatever stops the move, the application still hears of the failure.
    if (!login_then_publish(address.ip, address.port)) report_failure();
    return SUCCESS;
}

int Local_Set_Value::handle_timeout() {
    const int result = Transaction::handle_timeout();
    if (result == CONTINUE) return m_waiting_later ? CONTINUE : send(flood_mode());
    if (!m_waiting_later) move_to_next_hop();
    if (get_param()->get_callback() != nullptr && !m_reported) report_failure();
    delete this;
    return result;
}

}  // namespace VYNFramework
