/*
 * Implements the calls an application makes on its overlay node: settings, login details, values,
 * messages and common requests. A call checks its arguments, and for values and messages also that
 * the node is connected, then either hands over to the installed ServiceHooks or fills a parameter
 * object and starts a transaction. The callback travels with that object or hook call, and the
 * transaction id goes back through the caller's pointer. Login details and the public address are
 * shared between threads under m_info_lock.
 */
#include "node/Client.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

#include "Globals.h"
#include "comlib/ScopedLock.h"
#include "log/Log.h"
#include "node/JsonText.h"
#include "node/LevelLog.h"
#include "node/LoginDigest.h"
#include "node/ServiceHooks.h"
#include "src/worker/VYNDispatcher.h"
#include "transaction/SendCountdown.h"
#include "transaction/TransactionMgr.h"
#include "transaction/TransactionStarter.h"
#include "transaction/TransactionTerminateCmd.h"
#include "transaction/TransactionType.h"
#include "transaction/VYNParam.h"
#include "transport/Transport.h"

namespace VYNFramework {
namespace {

// How long a leave waits for its Leave request to go out (a worker sends it).
constexpr int kLeaveSendWaitMs = 2000;

}  // namespace

// The constructor installs this object as the local node, so the registration happens during
// static initialisation.
Client g_client;

namespace {

constexpr int kSuperNodeMessageLimit = 1023;  // characters of a message to a super node

// The text of `data` up to its first NUL, within `length` bytes.
std::string text_of(const char* data, int length) {
    // A negative length must be caught here, because the cast to size_t below would turn it into a
    // huge count.
    if (data == nullptr || length <= 0) return {};
    return std::string(data, strnlen(data, static_cast<size_t>(length)));
}

}  // namespace

Client::Client() {
    // Mixing in the microseconds lets nodes started within the same second get different seeds.
    m_random.seed(static_cast<unsigned>(now().tv_usec) ^ static_cast<unsigned>(now().tv_sec));
    reset_deadlines();
    LocalNode::install(this);
}

Client::~Client() {
    // Another node may have been installed since, and its registration must survive this
    // destructor.
    if (LocalNode::instance() == this) LocalNode::install(nullptr);
}

Client* Client::installed() {
    // Null when no node is installed, and also when the installed one is not a Client.
    return dynamic_cast<Client*>(LocalNode::instance());
}

// ---- Life cycle and settings -------------------------------------------------------------

void Client::init() {
    Peer::init();
    set_local_id(nullptr, 0);
    // From here until the state becomes PCONNECTED, SetValue, GetValue and the message calls
    // answer INVALID_STATE.
    store_state(PBOOTSTRAP);
}

void Client::set_log_config(const LogConf& conf) {
    log_configure(conf);
    name_logger();
}

void Client::set_init_state(int state) {
    m_init_state = state;
    log(5, "Init state set to %s", init_state_name(state));
}

void Client::set_join_state(int state) {
    m_join_state = state;
    log(5, "Join state set to %s", join_state_name(state));
}

int Client::set_keepalive_interval_base(int seconds) {
    // A refused value leaves the previous base in force.
    if (seconds < 1) return INVALID_PARAM;
    m_keepalive_base = seconds;
    log(5, "Keep-alive interval base set to %ds", seconds);
    return SUCCESS;
}

void Client::set_transaction_timer_mode(int mode) {
    m_timer_mode = mode;
    log(5, "Transaction timer mode set to %s", timer_mode_name(mode));
}

void Client::set_transaction_retransmit_mode(int mode) {
    m_retransmit_mode = mode;
    log(5, "Transaction retransmit mode set to %s", retransmit_mode_name(mode));
}

// The text and its flag change under one lock, and an empty text clears the flag. The ISP and
// mapped setters keep the same rule.
void Client::set_domain(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_info_lock);
    m_info.domain = text;
    m_info.has_domain = !text.empty();
}

void Client::set_isp(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_info_lock);
    m_info.isp = text;
    m_info.has_isp = !text.empty();
}

void Client::set_mapped_domain(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_info_lock);
    m_info.mapped_domain = text;
    m_info.has_mapped_domain = !text.empty();
}

void Client::set_mapped_isp(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_info_lock);
    m_info.mapped_isp = text;
    m_info.has_mapped_isp = !text.empty();
}

// Returns a copy made under the lock, so later changes do not affect it. has_domain locks
// separately, so two calls in a row may describe different moments.
std::string Client::get_domain() const {
    std::lock_guard<std::mutex> lock(m_info_lock);
    return m_info.domain;
}

std::string Client::get_isp() const {
    std::lock_guard<std::mutex> lock(m_info_lock);
    return m_info.isp;
}

std::string Client::get_mapped_domain() const {
    std::lock_guard<std::mutex> lock(m_info_lock);
    return m_info.mapped_domain;
}

std::string Client::get_mapped_isp() const {
    std::lock_guard<std::mutex> lock(m_info_lock);
    return m_info.mapped_isp;
}

bool Client::has_domain() const {
    std::lock_guard<std::mutex> lock(m_info_lock);
    return m_info.has_domain;
}

bool Client::has_isp() const {
    std::lock_guard<std::mutex> lock(m_info_lock);
    return m_info.has_isp;
}

bool Client::has_mapped_domain() const {
    std::lock_guard<std::mutex> lock(m_info_lock);
    return m_info.has_mapped_domain;
}

bool Client::has_mapped_isp() const {
    std::lock_guard<std::mutex> lock(m_info_lock);
    return m_info.has_mapped_isp;
}

// Resets the texts, their flags and the answered marks together, so no reader sees a half-cleared
// set. The public ip and port are left as they are.
void Client::clear_domain_isp() {
    {
        std::lock_guard<std::mutex> lock(m_info_lock);
        m_info.domain.clear();
        m_info.isp.clear();
        m_info.mapped_domain.clear();
        m_info.mapped_isp.clear();
        m_info.has_domain = m_info.has_isp = false;
        m_info.has_mapped_domain = m_info.has_mapped_isp = false;
        std::fill(std::begin(m_info.answered), std::end(m_info.answered), false);
    }
    // Written after the inner block has released m_info_lock, so other threads do not wait for log
    // output.
    log(9, "Clear domain isp info");
}

void Client::mark_answered(LoginItem item) {
    // The item is used as an array index, so values outside 0 to kLoginItems - 1 are dropped.
    if (item < 0 || item >= kLoginItems) return;
    std::lock_guard<std::mutex> lock(m_info_lock);
    m_info.answered[item] = true;
}

// An item marked as answered gives true even if its text is empty, which the has_ functions cannot
// tell from unset. When the result is false, *text is not touched.
bool Client::answered_item(LoginItem item, std::string* text) const {
    if (item < 0 || item >= kLoginItems) return false;
    std::lock_guard<std::mutex> lock(m_info_lock);
    if (!m_info.answered[item]) return false;
    if (text != nullptr) {
        // The order must match the values of LoginItem: index 1 is the mapped domain and index 2
        // the ISP. A new item needs an entry here as well.
        const std::string* texts[kLoginItems] = {&m_info.domain, &m_info.mapped_domain, &m_info.isp,
                                                 &m_info.mapped_isp};
        *text = *texts[item];
    }
    return true;
}

void Client::set_public_ip(const std::string& ip) {
    std::lock_guard<std::mutex> lock(m_info_lock);
    m_info.public_ip = ip;
    refresh_public_address();
}

std::string Client::get_public_ip() const {
    std::lock_guard<std::mutex> lock(m_info_lock);
    return m_info.public_ip;
}

void Client::set_public_port(uint16_t port) {
    std::lock_guard<std::mutex> lock(m_info_lock);
    m_info.public_port = port;
    refresh_public_address();
}

// The callers already hold m_info_lock. Locking it again here would be an error, since std::mutex
// is not recursive.
void Client::refresh_public_address() {
    const std::string text = m_info.public_ip + ":" + std::to_string(m_info.public_port);
    // Text that is too long is cut, and the last byte of the buffer is never written here.
    const size_t length = std::min(text.size(), sizeof m_public_address - 1);
    std::memcpy(m_public_address, text.data(), length);
    // Clears what a longer earlier address left behind; without it a shorter one would be followed
    // by the old tail.
    std::memset(m_public_address + length, 0, sizeof m_public_address - 1 - length);
}

uint16_t Client::get_public_port() const {
    std::lock_guard<std::mutex> lock(m_info_lock);
    return m_info.public_port;
}

// Tells one contact point that the node leaves, then drops the local session whether or not that
// worked. The result is that of the contact point lookup; a request that is not sent in time is
// only logged.
int Client::leave(bool wait_sent) {
    clear_domain_isp();
    peerinfo peer;
    peer.clear();
    // Has to come before clear_cp_list, which removes the contact points the request could go to.
    const int result = get_cp(false, peer);
    std::string ip;
    uint16_t port = 0;
    if (result == SUCCESS && preferred_address(peer, &ip, &port)) {
        auto* param = new VYN_Param();
        param->set_ip(ip);
        param->set_port(port);
        param->set_transport(UDP);
        // Shared ownership is needed because the wait can time out and this function return while
        // the parameter object still holds the countdown.
        auto sent = wait_sent ? std::make_shared<SendCountdown>() : nullptr;
        if (sent) {
            // Counted before the transaction starts, so that a worker that sends at once finds the
            // entry to count down and the wait below cannot end early.
            sent->add();
            param->set_send_notice(sent);
        }
        start_transaction(LOCAL_LEAVE, param);
        if (sent && !sent->wait(kLeaveSendWaitMs)) {
            log(1, "Leave request not sent within %d ms", kLeaveSendWaitMs);
        }
    }
    clear_cp_list();
    set_authenticated(false);
    clear_session_history();
    return result;
}

// Selector 1 uses only text2, which must then be given as exactly 32 bytes; selectors 0 and 2 need
// both texts. On entry *out_length is the room in out and must be at least 32.
int Client::hash(const char* text1, int length1, const char* text2, int length2, int selector,
                 char* out, int* out_length) {
    if (selector < 0 || selector > 2 || out == nullptr || out_length == nullptr ||
        *out_length < 32) {
        return INVALID_PARAM;
    }
    const bool needs_text1 = selector != 1;
    if ((needs_text1 && (text1 == nullptr || length1 < 1)) || text2 == nullptr || length2 < 1) {
        return INVALID_PARAM;
    }
    // The texts count up to their terminating zero.
    const std::string second(text2, strnlen(text2, static_cast<size_t>(length2)));
    const std::string first =
        needs_text1 ? std::string(text1, strnlen(text1, static_cast<size_t>(length1))) : "";
    if (selector == 1 && length2 != 32) return INVALID_PARAM;
    std::string digest;
    if (!login_digest(selector, first, second, &digest)) return INVALID_PARAM;
    // Exactly 32 characters are copied and no terminating zero, so the caller has to rely on
    // *out_length.
    std::memcpy(out, digest.data(), 32);
    *out_length = 32;
    return SUCCESS;
}

int Client::boot_from_host_cache() {
    return OPERATION_NOT_SUPPORTED;
}

// ---- Node interface ----------------------------------------------------------------------

int Client::SetValue(const char* key, const char* value, int value_length,
                     ISetValueCallBack* callback, bool, unsigned* transaction_id) {
    log(9, "SetValue(key=%s,value=%s)", key ? key : "", value ? value : "");
    int result = SUCCESS;
    // Calls refused here are logged at level 1. Once the checks have passed the level becomes 9,
    // whatever the hooks answer.
    int level = 1;
    if (get_state() != PCONNECTED) {
        log(1, "Invalid state %s", node_state_name(get_state()));
        result = INVALID_STATE;
    } else if (key == nullptr || *key == '\0' || value == nullptr) {
        result = INVALID_PARAM;
    } else {
        // The instance is null while no service is installed, and the call then ends as not
        // supported.
        ServiceHooks* hooks = ServiceHooks::instance();
        result = hooks ? hooks->publish(key, value, value_length, callback, transaction_id)
                       : OPERATION_NOT_SUPPORTED;
        level = 9;
    }
    log(level, "SetValue return %s", result_name(result));
    return result;
}

int Client::SetValue(const char* key, ValueComposer* composer, ISetValueCallBack* callback,
                     bool flag, unsigned* transaction_id) {
    if (get_state() != PCONNECTED) {
        log(1, "Invalid state %s", node_state_name(get_state()));
        return INVALID_STATE;
    }
    if (key == nullptr || *key == '\0' || composer == nullptr) return INVALID_PARAM;
    ServiceHooks* hooks = ServiceHooks::instance();
    return hooks ? hooks->publish_composed(key, composer, callback, flag, transaction_id)
                 : OPERATION_NOT_SUPPORTED;
}

// Builds a JSON object with the key as its one member, so the key abc gives {"key":"abc"}; cJSON
// escapes special characters. GetValue uses it when the caller brings no message, and SendMsg
// hands it to the hooks.
std::string Client::key_message(const char* key) {
    JsonDoc doc = new_json_object();
    if (doc) cJSON_AddStringToObject(doc.get(), "key", key);
    return print_json(doc.get());
}

int Client::GetValue(const char* key, IGetValueCallBack* callback, unsigned* transaction_id,
                     const char* user_message, int user_message_length) {
    // The summary is a temporary string that lives until the log call ends, so its c_str() stays
    // valid that long.
    log(9, "GetValue(key=%s,userMsg=%s)", key ? key : "",
        user_message && user_message_length > 0
            ? message_summary(user_message, static_cast<size_t>(user_message_length)).c_str()
            : "");
    if (get_state() != PCONNECTED) {
        log(1, "Invalid state %s", node_state_name(get_state()));
        log(1, "GetValue return %s", result_name(INVALID_STATE));
        return INVALID_STATE;
    }
    if (key == nullptr || *key == '\0') {
        log(9, "GetValue return %s", result_name(INVALID_PARAM));
        return INVALID_PARAM;
    }
    // A caller's message counts up to its first NUL within the given length.
    std::string message = user_message && user_message_length > 0
                              ? text_of(user_message, user_message_length)
                              : key_message(key);
    // Applied to the caller's message and to the default one alike, before the lookup receives the
    // text.
    add_strategy(message);
    ServiceHooks* hooks = ServiceHooks::instance();
    const int result = hooks ? hooks->user_lookup(key, callback, message.c_str(), transaction_id)
                             : OPERATION_NOT_SUPPORTED;
    log(9, "GetValue(key=%s,userMsg=%s) return %s", key, message_summary(message).c_str(),
        result_name(result));
    return result;
}

int Client::SendMsgTo(const char* name, int, AddressInfo* target, int* message_id, const char* data,
                      int data_length, ISendMessageCallBack* callback, bool flag,
                      unsigned* transaction_id) {
    if (target == nullptr) return INVALID_PARAM;
    // strnlen stops at the size of the array, so an address that fills udp_ip without a terminator
    // is not read past its end.
    const std::string ip(target->udp_ip, strnlen(target->udp_ip, sizeof target->udp_ip));
    return SendMsgToAddress(name, ip.c_str(), target->udp_port, message_id, data, data_length,
                            callback, flag, transaction_id);
}

// Handles keys that carry the super node prefix by wrapping the message in JSON and sending it as
// a common request. Every other key gives INVALID_PARAM, which SendMsg takes as a sign to use the
// ordinary route.
int Client::send_to_super_node(const char* key, int* message_id, const char* data, int length,
                               ISendMessageCallBack* callback, unsigned* transaction_id) {
    const size_t prefix = std::strlen(kSuperNodeKeyPrefix);
    const char* colon = std::strchr(key, ':');
    // The first colon of the key must be the last character of the prefix. With a prefix of 5
    // characters it has to stand at index 4; the comparison then checks the characters themselves.
    if (colon == nullptr || static_cast<size_t>(colon - key) + 1 != prefix ||
        std::strncmp(key, kSuperNodeKeyPrefix, prefix) != 0) {
        return INVALID_PARAM;
    }
    const std::string destination(key + prefix);
    const int id = message_id ? *message_id : 0;
    JsonDoc doc = new_json_object();
    if (!doc) return INVALID_PARAM;
    cJSON_AddStringToObject(doc.get(), "dst", destination.c_str());
    cJSON_AddNumberToObject(doc.get(), "msgid", id);
    cJSON_AddStringToObject(doc.get(), "msg", text_of(data, length).c_str());
    const std::string text = print_json(doc.get());
    // The limit covers the whole JSON text, including the destination, the field names and
    // escapes; a quote in the message, for instance, takes two characters.
    if (text.empty() || text.size() > static_cast<size_t>(kSuperNodeMessageLimit)) {
        return INVALID_PARAM;
    }
    auto* param = new VYN_Param_Common_Request();
    // The same type for which CommonRequest demands the fields dst, msgid and msg, all three of
    // which are set above.
    param->set_type(3);
    const int result = param->set_payload(reinterpret_cast<const unsigned char*>(text.data()),
                                          static_cast<int32_t>(text.size()));
    if (result != SUCCESS) {
        // No transaction has taken the object yet, so it is freed here. Once start_transaction has
        // been called, this function no longer deletes it, even when the start gives 0.
        delete param;
        return result;
    }
    param->set_send_callback(callback);
    param->set_key(destination);
    param->set_message_id(id);
    const uint32_t started = start_transaction(COMMON_REQUEST_TO_SN, param);
    if (started == 0) return OPERATION_NOT_SUPPORTED;
    if (transaction_id) *transaction_id = started;
    return SUCCESS;
}

int Client::SendMsg(const char* key, int* message_id, const char* data, int data_length,
                    ISendMessageCallBack* callback, bool flag, unsigned* transaction_id) {
    if (get_state() != PCONNECTED) {
        log(1, "Invalid state %s", node_state_name(get_state()));
        log(1, "SendMsg return %s", result_name(INVALID_STATE));
        return INVALID_STATE;
    }
    if (data == nullptr || data_length == 0 || key == nullptr) return INVALID_PARAM;
    // Any result but SUCCESS leads on to the hooks: a key without the prefix, a text over the
    // limit, or a transaction that did not start.
    if (send_to_super_node(key, message_id, data, data_length, callback, transaction_id) ==
        SUCCESS) {
        return SUCCESS;
    }
    ServiceHooks* hooks = ServiceHooks::instance();
    if (hooks == nullptr) return OPERATION_NOT_SUPPORTED;
    return hooks->send_to_key(key, message_id, data, data_length, callback, flag,
                              key_message(key).c_str(), transaction_id);
}

int Client::SendMsgToAddress(const char* name, const char* ip, uint16_t port, int* message_id,
                             const char* data, int data_length, ISendMessageCallBack* callback,
                             bool flag, unsigned* transaction_id) {
    // A direct call starts with a redirect count of 0; the count is stored with the message
    // parameters.
    return send_msg_to_address(name, ip, port, message_id, data, data_length, callback, flag,
                               transaction_id, 0);
}

int Client::send_msg_to_address(const char* name, const char* ip, uint16_t port, int* message_id,
                                const char* data, int data_length, ISendMessageCallBack* callback,
                                bool flag, unsigned* transaction_id, int redirects) {
    if (get_state() != PCONNECTED) {
        log(1, "Invalid state %s", node_state_name(get_state()));
        log(1, "SendMsg return %s", result_name(INVALID_STATE));
        return INVALID_STATE;
    }
    if (ip == nullptr || *ip == '\0' || port == 0) {
        // With an unusable address the callback is told at once, on the caller's thread and as
        // final, with transaction id 0 and no peers. The caller therefore gets both this call and
        // INVALID_PARAM, while a wrong state above gives only the return value.
        if (callback != nullptr) {
            NodeName destination;
            copy_text_field(destination.name, sizeof destination.name, name ? name : "");
            bool proceed = false;
            callback->OnSendMessageResponse(&destination, nullptr, 0, 0, message_id, nullptr, 0,
                                            true, &proceed);
        }
        return INVALID_PARAM;
    }
    auto* param = new VYN_Param_Custom_Message();
    param->set_key(name ? name : "");
    param->set_ip(ip);
    param->set_port(port);
    param->set_transport(UDP);
    param->set_message_id(message_id ? *message_id : 0);
    param->set_callback(callback);
    // Makes a copy that ends at the first NUL, so the data is treated as text and the caller's
    // buffer is not needed afterwards.
    param->set_data(text_of(data, data_length));
    param->set_flag(flag ? 1 : 0);
    param->set_redirects(redirects);
    // *transaction_id works in both directions. If it is 7 on entry and the new transaction gets
    // 12, then 7 is recorded as the original id and the caller reads back 12.
    if (transaction_id != nullptr && *transaction_id != 0) {
        param->set_ori_transaction_id(*transaction_id);
    }
    const uint32_t started = start_transaction(LOCAL_SEND_MESSAGE, param);
    if (started == 0) return OPERATION_NOT_SUPPORTED;
    if (transaction_id) *transaction_id = started;
    return SUCCESS;
}

int Client::Reserved6(void*, void*, void*) {
    return SUCCESS;
}

// Only queues the cancellation. SUCCESS means the command was handed to the dispatcher, not that a
// transaction with this id was found or has ended.
int Client::Cancel(unsigned transaction_id, ICancelCallback* callback) {
    const std::string id = TransactionMgr::instance()->make_transaction_id(transaction_id);
    log(9, "Canceling transaction %x,%s", transaction_id, id.c_str());
    VYNDispatcher::instance()->dispatch(
        new Transaction_Terminate_Cmd(id, transaction_id, callback));
    return SUCCESS;
}

NodeName Client::GetLocalName() {
    NodeName name;
    copy_text_field(name.name, sizeof name.name, get_user_name());
    return name;
}

PeerAddress Client::GetLocalAddress() {
    PeerAddress address;
    address.kind = 1;
    address.name = GetLocalName();
    g_transport.get_local_info(address.address);
    // Must follow get_local_info, so that no flags it may have written reach the caller.
    address.address.flags = 0;
    return address;
}

int Client::Reserved10(void*, void*) {
    return SUCCESS;
}

// The callback is required here, unlike in the message calls, and the node state is not checked.
int Client::CommonRequest(int type, const char* data, int length, iCommonRequestCallback* callback,
                          unsigned* transaction_id) {
    if (data == nullptr || length < 1 || length > kPayloadLimit || callback == nullptr) {
        return INVALID_PARAM;
    }
    if (type == 3) {
        JsonDoc doc = parse_json(data, static_cast<size_t>(length));
        // Only the presence of the three fields is tested, not their types or contents. Other
        // request types pass without being parsed.
        if (!doc || !cJSON_GetObjectItem(doc.get(), "dst") ||
            !cJSON_GetObjectItem(doc.get(), "msgid") || !cJSON_GetObjectItem(doc.get(), "msg")) {
            return INVALID_PARAM;
        }
    }
    auto* param = new VYN_Param_Common_Request();
    param->set_type(type);
    const int result = param->set_payload(reinterpret_cast<const unsigned char*>(data), length);
    if (result != SUCCESS) {
        // As in send_to_super_node, the object still belongs to this function until the
        // transaction is started.
        delete param;
        return result;
    }
    // send_to_super_node starts the same kind of transaction but registers a message callback
    // through set_send_callback, so code that handles the answer has to allow for either one.
    param->set_callback(callback);
    const uint32_t started = start_transaction(COMMON_REQUEST_TO_SN, param);
    if (started == 0) return OPERATION_NOT_SUPPORTED;
    if (transaction_id) *transaction_id = started;
    return SUCCESS;
}

}  // namespace VYNFramework
