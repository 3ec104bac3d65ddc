// VYNProtocolImp: fills every outgoing VYNP message: the requests of the transaction kinds, the
// answers to received requests and the acknowledgement of received responses.
#pragma once

#include <cstdint>

namespace VYNFramework {

class VYNPMessage;
struct LObject;

// Stateless: each builder resets the message it is given and fills it from its arguments, the
// local node (LocalNode: id, name, service flags, session) and the transport's local addresses.
// Results: 0, INVALID_PARAM for a missing message (NULL_POINTER in custom_message_response),
// NULL_POINTER without a local node, or the local peer info's error as each builder says. The
// caller owns the message; any thread may build. One instance per process.
class VYNProtocolImp {
public:
    static VYNProtocolImp* instance();
    static void release();
    virtual ~VYNProtocolImp() = default;

    // Requests. The originator id bytes of a request are already in the message (the
    // transaction put its node id there); the builders set their length.
    // Bootstrap (2): originator id 4 zero bytes; own peer info (id 4 zero bytes, the candidate
    // addresses, the name); payload number = service type. The address listing's error.
    int bootstrap(VYNPMessage* message, uint32_t transaction_id);
    // Join (3): payload number = service type, local peer info. The peer info's result.
    int join(VYNPMessage* message, uint32_t transaction_id);
    // Leave (4): local peer info, then the session. The peer info's result.
    int leave(VYNPMessage* message, uint32_t transaction_id);
    // ExchangeTable (7): local peer info.
    int exchange_table(VYNPMessage* message, uint32_t transaction_id);
    // PublishObject (9): local peer info, the object's resources, the session.
    int set_value(const LObject* object, VYNPMessage* message, uint32_t transaction_id);
    // LookupObject (10): local peer info, the object's lookup key, the session.
    int get_value(const LObject* object, VYNPMessage* message, uint32_t transaction_id);
    // Keep-alive (5): local peer info, the session.
    int keep_alive(VYNPMessage* message, uint32_t transaction_id);
    // SendCustomMessage (20): payload texts = the message (refused from 1400 characters) and the
    // key (cut to 99), number = the message id; local peer info; the session.
    int send_message(const char* key, const char* text, VYNPMessage* message,
                     uint32_t transaction_id, int32_t message_id);
    // Cancel (21): response id = `target_id`; local peer info, then the session.
    int cancel(uint32_t transaction_id, uint32_t target_id, VYNPMessage* message);
    // Authenticate (1, force) or TryAuthenticate (23): local peer info, then the session
    // sub-attribute = the authentication text and payload text = the session, number = id.
    int authenticate(const char* user_name, const char* authen_text, bool force,
                     uint32_t transaction_id, VYNPMessage* message);
    // CommonRequest (22): local peer info first, then super-node payload (type, data), session.
    int common_request(int32_t type, const unsigned char* data, int32_t length,
                       uint32_t transaction_id, VYNPMessage* message);

    // Answers (class 3) with the request's method, id and originator id, the local node id as
    // responder id and the local peer info.
    int keep_alive_response(const VYNPMessage* request, VYNPMessage* response);
    // With a reply of non-zero length: payload text = the reply (at most reply_length bytes, up
    // to its first NUL, at most 1399), number = the request's payload number, and the name as
    // second text when given.
    int custom_message_response(const VYNPMessage* request, VYNPMessage* response, int status,
                                const char* reply, int reply_length, const char* name,
                                int name_length);
    // Super-node payload: `number`, and the data when given with 1 to 1400 bytes.
    int common_request_response(int status, const VYNPMessage* request, VYNPMessage* response,
                                int32_t number, const unsigned char* data, int32_t length);
    // The acknowledgement of a received response: its header and ids with the ack flag, the
    // local peer info (id 4 zero bytes for Bootstrap and GetDiagnostics), its response id.
    int response_ack(const VYNPMessage* response, VYNPMessage* ack);

private:
    VYNProtocolImp() = default;
    VYNProtocolImp(const VYNProtocolImp&) = delete;
    VYNProtocolImp& operator=(const VYNProtocolImp&) = delete;
};

}  // namespace VYNFramework
