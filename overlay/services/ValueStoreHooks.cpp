/*
 * Entry points that pass publishing, look-up and messaging calls on to the value store, the
 * client, the presence functions or the relay detector. Most forward their arguments after a null
 * check, since keys are measured with strlen. Two do more: publish_composed completes a composer
 * with this node's address and id before handing its text to the client, and send_to_key chooses
 * between the presence route and a look-up that carries the message along.
 */
#include "services/ValueStoreHooks.h"

#include <cstring>
#include <string>

#include "Globals.h"
#include "comlib/HexString.h"
#include "node/Client.h"
#include "services/Presence.h"
#include "services/DetectRelayServerThread.h"
#include "services/ResourceMgr.h"
#include "services/UCSProxyMgr.h"
#include "services/VYNValueComposer.h"
#include "transaction/VYNParam.h"
#include "transport/Transport.h"

namespace VYNFramework {
namespace {

constexpr int kComposedSize = 1400;

int text_length(const char* text) {
    return static_cast<int>(std::strlen(text));
}

// The address a composed value advertises: the UDP socket's relay, else server-reflexive, else
// host candidate.
int advertised_address(connect_info* out) {
    SocketImplement* socket = g_transport.get_socket(UDP);
    if (socket == nullptr) return NO_DATA;
    int result = NOT_FOUND;
    // The first kind that succeeds ends the search. If all three fail, the caller gets the result
    // of the HOST attempt, not that of RELAY.
    for (addrtype kind : {RELAY, SVRREFLEX, HOST}) {
        result = socket->get_connect_info(kind, *out);
        if (result == SUCCESS) break;
    }
    return result;
}

std::string node_id_text(Client& client) {
    int stored = 0;
    const unsigned char* id = client.get_local_id(&stored);
    // The smaller length wins, so the conversion stays within the stored bytes: an id length of 16
    // with 20 stored gives 16, and 20 with 16 stored gives 16 too.
    const int length = client.get_id_length() < stored ? client.get_id_length() : stored;
    return comLib::to_hex_string(id, length);
}

}  // namespace

void ValueStoreHooks::uninit_presence() {
    presence_uninit();
    // The presence functions are shut down even without a client; just the flag needs one.
    if (Client* client = Client::installed()) client->set_presence_initialised(false);
}

void ValueStoreHooks::clear_publish_table() {
    m_store.clear_publish_table();
}

void ValueStoreHooks::withdraw_all(bool wait_sent) {
    m_store.withdraw_all(wait_sent);
}

void ValueStoreHooks::erase_sip_resource() {
    m_store.erase_sip_resource();
}

int ValueStoreHooks::on_set_response(const VYNPMessage& response) {
    return m_store.on_set_response(response);
}

int ValueStoreHooks::on_custom_message(const VYNPMessage* message) {
    return m_store.on_custom_message(message);
}

int ValueStoreHooks::publish(const char* key, const char* value, int length,
                             ISetValueCallBack* callback, unsigned* transaction_id) {
    if (key == nullptr) return INVALID_PARAM;
    return m_store.publish(key, text_length(key), value, length, transaction_id, callback);
}

int ValueStoreHooks::publish_composed(const char* key, ValueComposer* composer,
                                      ISetValueCallBack* callback, bool flag,
                                      unsigned* transaction_id) {
    // The cast refuses a null composer as well as any other ValueComposer implementation, because
    // the getters used below are not part of the interface.
    auto* composed = dynamic_cast<VYNValueComposer*>(composer);
    Client* client = Client::installed();
    if (composed == nullptr || client == nullptr) return INVALID_PARAM;
    const std::string value = composed->get_value();
    const std::string type = composed->get_type();
    // These checks come before the first side effect, so an incomplete composer changes neither
    // the transport nor itself.
    if (composed->get_key().empty() || type.empty() || value.empty()) return INVALID_PARAM;
    // Kept ahead of advertised_address, which reads the UDP socket's addresses from the same
    // g_transport.
    if (type == "vynp") g_transport.add_connect_info(value.c_str(), UDP);

    connect_info address;
    const int found = advertised_address(&address);
    if (found != SUCCESS) return found;
    const char* kind = address_kind_name(address.kind);
    const char* transport = transport_name(address.transport);
    // This changes the caller's composer. set_from and the set_owner below give way to what is
    // already there: a nested "from" made earlier and a non-empty owner both stay.
    composed->set_from(kind, text_length(kind), transport, text_length(transport),
                       address.ip.c_str(), static_cast<int>(address.ip.size()), address.port);
    const std::string owner = node_id_text(*client);
    composed->set_owner(owner.c_str(), static_cast<int>(owner.size()));

    char buffer[kComposedSize];
    // size goes in as the capacity and comes back as the number of bytes written. print adds no
    // zero, so the string is built from that count and supplies the terminator SetValue's text
    // argument gets.
    int size = kComposedSize;
    if (composed->print(buffer, &size) == nullptr) return INVALID_PARAM;
    const std::string text(buffer, static_cast<size_t>(size));
    return client->SetValue(key, text.c_str(), size, callback, flag, transaction_id);
}

int ValueStoreHooks::user_lookup(const char* key, IGetValueCallBack* callback,
                                 const char* user_message, unsigned* transaction_id) {
    if (key == nullptr) return INVALID_PARAM;
    return m_store.UserLookup(key, text_length(key), transaction_id, callback, nullptr,
                              user_message);
}

int ValueStoreHooks::send_to_key(const char* key, int* message_id, const char* data, int length,
                                 ISendMessageCallBack* callback, bool flag,
                                 const char* user_message, unsigned* transaction_id) {
    if (key == nullptr || data == nullptr || length <= 0) return INVALID_PARAM;
    // exists() is tested first, so the key is examined only when there is a proxy manager. On this
    // route the data goes out with its full length and user_message is not used.
    if (UCSProxyMgr::exists() && presence_is_ucs_key(key, text_length(key))) {
        return presence_send_msg(message_id, data, length, callback, flag, transaction_id);
    }
    // The message is not deleted here; its pointer goes to UserLookup together with the request.
    auto* message = new VYN_Param_Custom_Message();
    message->set_key(key);
    message->set_message_id(message_id != nullptr ? *message_id : 0);
    message->set_callback(callback);
    // Copying stops at the first zero byte or at length, whichever comes first: length 5 with a
    // zero at index 2 gives 2 bytes. Data without a zero is not read past length.
    message->set_data(std::string(data, strnlen(data, static_cast<size_t>(length))));
    message->set_flag(flag ? 1 : 0);
    // The look-up's own callback is null because the caller's callback travels inside the message.
    return m_store.UserLookup(key, text_length(key), transaction_id, nullptr, message,
                              user_message);
}

// The two upload-band setters go to the single detector instance instead of m_store; the value is
// passed on unchecked and the detector's result is returned as it is.
int ValueStoreHooks::set_upload_band_interval(int value) {
    return DetectRelayServerThread::instance()->SetUpLoadBandInterval(value);
}

int ValueStoreHooks::set_upload_band_count(int value) {
    return DetectRelayServerThread::instance()->SetUpLoadBandDetectCount(value);
}

}  // namespace VYNFramework
