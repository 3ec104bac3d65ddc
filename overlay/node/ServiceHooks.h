// ServiceHooks: the calls the protocol engine makes into the overlay services above it.
#pragma once

#include "ResultCode.h"
#include "node/Installed.h"

namespace VYNFramework {

class ISendMessageCallBack;
class ISetValueCallBack;
class IGetValueCallBack;
class ValueComposer;
class VYNPMessage;

// The services layer (value store, presence, relay detector) implements this and installs it
// at framework start; the engine never includes that layer. Without an installed object the
// calls do nothing (or answer as each says). Called on worker threads and, for the value-store
// operations of the client node, on the application's threads.
class ServiceHooks {
public:
    virtual ~ServiceHooks() = default;

    // Stops presence when it was started (uninitPresence).
    virtual void uninit_presence() = 0;
    // Empties the table of published values without sending anything.
    virtual void clear_publish_table() = 0;
    // Withdraws every published value and empties the table (a join replacing another, a leave).
    // With `wait_sent` it returns once each withdrawal went out (bounded), so that a Leave sent
    // next follows them; a worker thread passes false (the withdrawals may need that worker).
    virtual void withdraw_all(bool wait_sent) { (void)wait_sent; }
    // Removes the published sip resources (the relay super node was lost).
    virtual void erase_sip_resource() {}
    // A set or lookup answer arrived: refreshes the expiry of the published values it names.
    virtual int on_set_response(const VYNPMessage& response) {
        (void)response;
        return 0;
    }
    // A custom message reached this node: 0 for an ordinary message, USER_KICKED for a kick
    // notice naming this node's user, public address and session (the node is then logged off),
    // SHOULD_NOT_BE_HERE for a kick notice meant for someone else, INVALID_PARAM without one.
    virtual int on_custom_message(const VYNPMessage* message) {
        return message ? SUCCESS : INVALID_PARAM;
    }
    // The relay detector's upload-band record: 0, or 1 when the record cannot be written.
    virtual int set_upload_band_interval(int value) {
        (void)value;
        return 1;
    }
    virtual int set_upload_band_count(int value) {
        (void)value;
        return 1;
    }

    // The value-store side of the client node's operations; the node has checked its state and
    // the arguments. Results are result codes, transaction ids go to *transaction_id.
    // Publishes a value text (ResourceMgr::publish).
    virtual int publish(const char* key, const char* value, int length, ISetValueCallBack* callback,
                        unsigned* transaction_id) {
        (void)key, (void)value, (void)length, (void)callback, (void)transaction_id;
        return OPERATION_NOT_SUPPORTED;
    }
    // Completes a composed value ("from", "owner") and publishes its text.
    virtual int publish_composed(const char* key, ValueComposer* composer,
                                 ISetValueCallBack* callback, bool flag, unsigned* transaction_id) {
        (void)key, (void)composer, (void)callback, (void)flag, (void)transaction_id;
        return OPERATION_NOT_SUPPORTED;
    }
    // Looks a key up with the user message (ResourceMgr::UserLookup).
    virtual int user_lookup(const char* key, IGetValueCallBack* callback, const char* user_message,
                            unsigned* transaction_id) {
        (void)key, (void)callback, (void)user_message, (void)transaction_id;
        return OPERATION_NOT_SUPPORTED;
    }
    // Sends a message to the owner of a key: through presence for the presence key, else by a
    // lookup followed by a custom message. `user_message` is the lookup's user message.
    virtual int send_to_key(const char* key, int* message_id, const char* data, int length,
                            ISendMessageCallBack* callback, bool flag, const char* user_message,
                            unsigned* transaction_id) {
        (void)key, (void)message_id, (void)data, (void)length, (void)callback, (void)flag,
            (void)user_message, (void)transaction_id;
        return OPERATION_NOT_SUPPORTED;
    }

    // The installed object or null; install(nullptr) removes it. Not owned.
    static ServiceHooks* instance() { return Installed<ServiceHooks>::get(); }
    static void install(ServiceHooks* hooks) { Installed<ServiceHooks>::set(hooks); }
};

}  // namespace VYNFramework
