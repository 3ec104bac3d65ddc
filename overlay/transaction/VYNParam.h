// VYN_Param and its subclasses: what one transaction needs to know: where the request goes,
// its numeric id, its time-out and retransmission schedule, and the inputs of its kind.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace VYNFramework {

struct LObject;
class SendCountdown;
class ISetValueCallBack;
class IGetValueCallBack;
class ISendMessageCallBack;
class iCommonRequestCallback;

// Bytes of the node id that ids, channel texts and parameters use: the node-id length, at
// most the 100-byte id field.
int32_t param_id_length();

// Built and filled on the thread that starts an operation, then owned by the transaction it is
// handed to and used only on that transaction's worker. Always deleted through the virtual
// destructor.
class VYN_Param {
public:
    static constexpr int kNodeIdSize = 100;
    static constexpr int32_t kFirstStep = 500;
    static constexpr int32_t kMaxStep = 4000;
    // Redirects (302) a request follows at most, counted from the one the application started.
    static constexpr int kMaxRedirects = 8;

    // Time-out = the manager's transaction time-out now; schedule by the node's timer mode
    // (STEP, else AVERAGE); node_id = the local node id.
    VYN_Param();
    // Counts down the send notice when the request was never sent.
    virtual ~VYN_Param();
    VYN_Param(const VYN_Param&) = delete;
    VYN_Param& operator=(const VYN_Param&) = delete;

    // Replace the schedule and store `timeout_ms` as the time-out.
    void build_step_schedule(int32_t timeout_ms);
    void build_average_schedule(int32_t timeout_ms);
    // The schedule entry at `index`, or -1 at or past the end.
    int32_t get_interval(int index) const;
    const std::vector<int32_t>& get_schedule() const { return m_schedule; }
    int32_t get_timeout() const { return m_timeout; }

    void set_ip(const std::string& ip) { m_ip = ip; }
    const std::string& get_ip() const { return m_ip; }
    void set_port(int32_t port) { m_port = port; }
    int32_t get_port() const { return m_port; }
    void set_transport(int32_t transport) { m_transport = transport; }
    int32_t get_transport() const { return m_transport; }
    void set_transaction_id(uint32_t id) { m_transaction_id = id; }
    uint32_t get_transaction_id() const { return m_transaction_id; }
    void set_ori_transaction_id(uint32_t id) { m_ori_transaction_id = id; }
    uint32_t get_ori_transaction_id() const { return m_ori_transaction_id; }
    const unsigned char* get_node_id() const { return m_node_id; }
    void set_reauth_retry(uint8_t value) { m_reauth_retry = value; }
    uint8_t get_reauth_retry() const { return m_reauth_retry; }
    void set_self_check(uint8_t value) { m_self_check = value; }
    uint8_t get_self_check() const { return m_self_check; }
    void set_ignore_response(uint8_t value) { m_ignore_response = value; }
    uint8_t get_ignore_response() const { return m_ignore_response; }
    // How many redirects led to this request (0 for the one the application started).
    void set_redirects(int redirects) { m_redirects = redirects; }
    int get_redirects() const { return m_redirects; }
    // The countdown to tell once, at the first send of the request (or when the parameter is
    // deleted unsent). The caller has counted this request in it.
    void set_send_notice(std::shared_ptr<SendCountdown> notice) {
        m_send_notice = std::move(notice);
    }
    // The request went out: the notice hears it (the first time only).
    void note_sent();

private:
    std::string m_ip;
    int32_t m_port = 0;
    int32_t m_transport = 1;  // UDP
    uint32_t m_transaction_id = 0;
    int32_t m_timeout = 0;
    std::vector<int32_t> m_schedule;
    uint32_t m_ori_transaction_id = 0;
    unsigned char m_node_id[kNodeIdSize] = {};
    uint8_t m_reauth_retry = 1;
    uint8_t m_self_check = 0;
    uint8_t m_ignore_response = 0;
    int m_redirects = 0;
    std::shared_ptr<SendCountdown> m_send_notice;  // cleared once told
};

// Owns its object: deleted with the parameter. Moving it to another parameter (take_object)
// clears it here, so that exactly one parameter deletes it.
class VYN_Param_LObject : public VYN_Param {
public:
    ~VYN_Param_LObject() override;
    void set_object(LObject* object);
    LObject* get_object() const { return m_object; }
    LObject* take_object();

private:
    LObject* m_object = nullptr;
};

class VYN_Param_Publish : public VYN_Param_LObject {
public:
    void set_callback(ISetValueCallBack* callback) { m_callback = callback; }
    ISetValueCallBack* get_callback() const { return m_callback; }

private:
    ISetValueCallBack* m_callback = nullptr;  // not owned
};

// Owns its follow-up parameter (the transaction to start when the lookup succeeds).
class VYN_Param_Lookup : public VYN_Param_LObject {
public:
    ~VYN_Param_Lookup() override;
    void set_callback(IGetValueCallBack* callback) { m_callback = callback; }
    IGetValueCallBack* get_callback() const { return m_callback; }
    void set_next_param(VYN_Param* next);
    VYN_Param* get_next_param() const { return m_next_param; }
    VYN_Param* take_next_param();

private:
    IGetValueCallBack* m_callback = nullptr;  // not owned
    VYN_Param* m_next_param = nullptr;        // owned
};

class VYN_Param_Custom_Message : public VYN_Param {
public:
    void set_key(const std::string& key) { m_key = key; }
    const std::string& get_key() const { return m_key; }
    void set_data(const std::string& data) { m_data = data; }
    const std::string& get_data() const { return m_data; }
    void set_callback(ISendMessageCallBack* callback) { m_callback = callback; }
    ISendMessageCallBack* get_callback() const { return m_callback; }
    void set_message_id(int32_t id) { m_message_id = id; }
    int32_t get_message_id() const { return m_message_id; }
    void set_flag(uint8_t flag) { m_flag = flag; }
    uint8_t get_flag() const { return m_flag; }

private:
    std::string m_key;   // destination key, or the peer name of a message to an address
    std::string m_data;  // the message
    ISendMessageCallBack* m_callback = nullptr;  // not owned
    int32_t m_message_id = 0;
    uint8_t m_flag = 0;
};

class VYN_Param_Cancel : public VYN_Param {
public:
    void set_cancel_transaction_id(uint32_t id) { m_cancel_transaction_id = id; }
    uint32_t get_cancel_transaction_id() const { return m_cancel_transaction_id; }

private:
    uint32_t m_cancel_transaction_id = 0;
};

class VYN_Param_Authenticate : public VYN_Param {
public:
    void set_user_name(const std::string& name) { m_user_name = name; }
    const std::string& get_user_name() const { return m_user_name; }
    void set_authen_msg(const std::string& message) { m_authen_msg = message; }
    const std::string& get_authen_msg() const { return m_authen_msg; }
    void set_force_login(uint8_t force) { m_force_login = force; }
    uint8_t get_force_login() const { return m_force_login; }

private:
    std::string m_user_name;
    std::string m_authen_msg;  // a digest or token: never logged
    uint8_t m_force_login = 0;
};

class VYN_Param_Common_Request : public VYN_Param {
public:
    static constexpr int32_t kPayloadSize = 1400;

    VYN_Param_Common_Request();

    // INVALID_PARAM (nothing changes) for no data or a length outside 1..1400; else SUCCESS.
    int set_payload(const unsigned char* data, int32_t length);
    // Copies the payload into `buffer` (capacity in *length) and sets *length to its length.
    // INVALID_PARAM for no buffer, a capacity of 0 or less, or one below the payload length.
    int get_payload(unsigned char* buffer, int32_t* length) const;
    int32_t get_payload_length() const { return m_payload_length; }

    void set_type(int32_t type) { m_type = type; }
    int32_t get_type() const { return m_type; }
    void set_callback(iCommonRequestCallback* callback) { m_callback = callback; }
    iCommonRequestCallback* get_callback() const { return m_callback; }
    void set_send_callback(ISendMessageCallBack* callback) { m_send_callback = callback; }
    ISendMessageCallBack* get_send_callback() const { return m_send_callback; }
    void set_key(const std::string& key) { m_key = key; }
    const std::string& get_key() const { return m_key; }
    void set_message_id(int32_t id) { m_message_id = id; }
    int32_t get_message_id() const { return m_message_id; }

private:
    int32_t m_type = 0;
    unsigned char m_payload[kPayloadSize];
    int32_t m_payload_length = 0;
    iCommonRequestCallback* m_callback = nullptr;     // not owned
    ISendMessageCallBack* m_send_callback = nullptr;  // not owned
    std::string m_key;
    int32_t m_message_id = -1;
};

}  // namespace VYNFramework
