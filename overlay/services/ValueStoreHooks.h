// ValueStoreHooks: the services' side of the protocol engine's calls (ServiceHooks), over the
// value store. The framework start installs one and the framework stop removes it.
#pragma once

#include "node/ServiceHooks.h"

namespace VYNFramework {

class ResourceMgr;

// Any thread; keeps no state of its own. The store outlives the installed hooks.
class ValueStoreHooks : public ServiceHooks {
public:
    explicit ValueStoreHooks(ResourceMgr& store) : m_store(store) {}

    // uninitPresence's body: the presence stopped, the module marked not started.
    void uninit_presence() override;
    void clear_publish_table() override;
    void withdraw_all(bool wait_sent) override;
    void erase_sip_resource() override;
    int on_set_response(const VYNPMessage& response) override;
    int on_custom_message(const VYNPMessage* message) override;
    // The relay detector's upload record (commands 10009 and 10010).
    int set_upload_band_interval(int value) override;
    int set_upload_band_count(int value) override;

    int publish(const char* key, const char* value, int length, ISetValueCallBack* callback,
                unsigned* transaction_id) override;
    // Fills the composer's "from" with this node's UDP address (relay, else server-reflexive,
    // else host) and its "owner" with the node id, and publishes its text through the node.
    // INVALID_PARAM for another composer class or an empty "key", "type" or "value"; NO_DATA
    // without a UDP socket; NOT_FOUND when the socket has none of those addresses.
    int publish_composed(const char* key, ValueComposer* composer, ISetValueCallBack* callback,
                         bool flag, unsigned* transaction_id) override;
    int user_lookup(const char* key, IGetValueCallBack* callback, const char* user_message,
                    unsigned* transaction_id) override;
    // The presence key goes to the current presence server while the proxy manager exists; any
    // other key is looked up and its finds receive the message.
    int send_to_key(const char* key, int* message_id, const char* data, int length,
                    ISendMessageCallBack* callback, bool flag, const char* user_message,
                    unsigned* transaction_id) override;

private:
    ResourceMgr& m_store;
};

}  // namespace VYNFramework
