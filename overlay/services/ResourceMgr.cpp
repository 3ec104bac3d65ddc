/*
 * Keeps the node's published values alive on its super node. A publication is checked, compressed,
 * entered in the table and dispatched as a set transaction; a good answer dates the entry on a
 * worker thread, and the timer tick resends what is due through the same parameter builder.
 * Lookups take a similar path with a get transaction but leave the table alone. Withdrawing
 * empties the table while resending the entries with a zero expiry, whereas a kick notice that
 * matches this login empties it without sending. The super node's address is asked for again at
 * each send.
 */
#include "services/ResourceMgr.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "Globals.h"
#include "ResultCode.h"
#include "comlib/Hash.h"
#include "node/AppCallbacks.h"
#include "node/Client.h"
#include "node/JsonText.h"
#include "node/LevelLog.h"
#include "node/ServiceHooks.h"
#include "protocol/VYNPMessage.h"
#include "services/KickNotice.h"
#include "services/StoredValue.h"
#include "src/sys/LazyInstance.h"
#include "src/worker/VYNDispatcher.h"
#include "transaction/LObject.h"
#include "transaction/SendCountdown.h"
#include "transaction/Transaction.h"
#include "transaction/TransactionMgr.h"
#include "transaction/TransactionType.h"
#include "transaction/VYNParam.h"
#include "transport/Transport.h"

namespace VYNFramework {
namespace {

constexpr uint16_t kOk = 200;
constexpr size_t kNameSize = 32;  // NodeName
// Room of the key and owner texts in a resource object.
constexpr size_t kTextRoom = 512;

LazyInstance<ResourceMgr>& slot() {
    static LazyInstance<ResourceMgr> instance;
    return instance;
}

// Copies without a bound check, so the caller must pass a text shorter than the field's array,
// leaving a byte for the terminator. That is why keys and owners are held to 511 bytes before they
// get here.
template <class Field>
void put_text(Field& field, const std::string& text) {
    field.present = true;
    field.length = static_cast<int32_t>(text.size());
    std::memcpy(field.text, text.data(), text.size());
    field.text[text.size()] = '\0';
}

// For binary data such as ids and user messages: no terminator is written, so readers must go by
// the length.
template <class Field>
void put_bytes(Field& field, const std::string& bytes) {
    field.present = true;
    field.length = static_cast<int32_t>(bytes.size());
    std::memcpy(field.data, bytes.data(), bytes.size());
}

// The 32-byte name of a key, as the callbacks receive it.
struct KeyName {
    char text[kNameSize] = {};
    explicit KeyName(const std::string& key) { copy_text_field(text, sizeof text, key); }
};

// Gives a lookup that ends before its transaction is dispatched its one final callback, so the
// application is not left waiting. The proceed flag has to be passed but its answer is not used,
// as nothing follows.
void report_lookup_end(const std::string& key, IGetValueCallBack* callback) {
    if (callback == nullptr) return;
    const KeyName name(key);
    NodeName owner{};
    bool proceed = false;
    callback->OnGetValueResponse(name.text, nullptr, 0, 1, &owner, 0, &proceed);
}

}  // namespace

ResourceMgr* ResourceMgr::instance() {
    return slot().get([] { return new ResourceMgr(); });
}

void ResourceMgr::release() {
    slot().release();
}

// Base classes are built before members, so the timer has been given the time source by the time
// it is moved into m_now. Both then read the same clock, which lets the tick's time be compared
// with the times put in the table.
ResourceMgr::ResourceMgr(TimerQueue::TimeSource now)
    : VYNTimer("ResourceMgr", now), m_now(std::move(now)) {}

ResourceMgr::~ResourceMgr() = default;

// The result is raw digest bytes, which may include zeros, so it must be handled by its length and
// not as a C string.
std::string ResourceMgr::resource_id(const char* key, int key_length) {
    unsigned char digest[32];
    int32_t length = 0;
    comLib::compute_hash(reinterpret_cast<const unsigned char*>(key), key_length, digest, &length,
                         kResourceHashAlgorithm);
    return std::string(reinterpret_cast<const char*>(digest), static_cast<size_t>(length));
}

int ResourceMgr::check_value(const char* text, int length, CheckedValue* out) {
    const int result = VYNFramework::check_value(text, length, NodeFacts::of_client(), m_log, out);
    // Registered only after the whole check has passed, so a refused value leaves no candidate
    // address behind.
    if (result == SUCCESS && out->vynp) g_transport.add_connect_info(out->value.c_str(), UDP);
    return result;
}

bool ResourceMgr::super_node_address(std::string* ip, uint16_t* port) {
    Client* client = Client::installed();
    peerinfo peer;
    peer.clear();
    int index = 0;
    // The tests run in this order because each needs the one before it: no client means no peer to
    // ask for, and no peer means no address to choose. The outputs are written only on success.
    if (client == nullptr || client->get_cp(false, peer) != SUCCESS ||
        client->get_prefer_address(peer.addresses, &index) != SUCCESS) {
        return false;
    }
    *ip = peer.addresses.entries[index].ip;
    *port = peer.addresses.entries[index].port;
    return true;
}

// Takes over the parameter whatever happens: the transaction adopts it, or it is deleted here.
// After a null result the caller must not touch it again.
Transaction* ResourceMgr::prepare(int32_t type, VYN_Param_LObject* param, const std::string& ip,
                                  uint16_t port, uint32_t* id) {
    param->set_ip(ip);
    param->set_port(port);
    param->set_transport(UDP);
    Transaction* transaction = TransactionMgr::instance()->create_transaction(type, id);
    if (transaction != nullptr) param->set_transaction_id(*id);
    // A null transaction stops the test before adopt_param is called on it, and deleting null does
    // nothing, so one exit serves both failures.
    if (transaction == nullptr || !transaction->adopt_param(param)) {
        delete param;
        delete transaction;
        return nullptr;
    }
    return transaction;
}

// Shared by first publications, refreshes and withdrawals, so the super node gets the same key and
// resource id each time and can match them to one resource.
VYN_Param_Publish* ResourceMgr::publish_param(const PublishedResource& from) {
    auto* object = new LObject();
    object->key = from.key;
    object->resources.emplace_back();
    resourceobject& to = object->resources.back();
    to.clear();
    to.present = true;
    to.b0 = from.content_type;
    to.b1 = from.sub_type;
    put_bytes(to.resource_id, from.id);
    if (!from.owner.empty()) {
        to.owner.present = true;
        put_text(to.owner.name, from.owner);
    }
    put_text(to.name, from.key);
    put_text(to.sub25, from.value);
    auto* param = new VYN_Param_Publish();
    param->set_object(object);
    return param;
}

int ResourceMgr::publish(const char* key, int key_length, const char* value, int value_length,
                         unsigned* transaction_id, ISetValueCallBack* callback) {
    if (key == nullptr || value == nullptr || key_length <= 0) return INVALID_PARAM;
    // A key of 511 bytes passes and one of 512 is refused, because the terminator needs the last
    // byte of the 512-byte room.
    if (static_cast<size_t>(key_length) >= kTextRoom) {
        m_log.error("Key of %d bytes refused", key_length);
        return INVALID_PARAM;
    }
    CheckedValue checked;
    int result = check_value(value, value_length, &checked);
    if (result != SUCCESS) {
        m_log.debug("String check failed");
        return result;
    }
    PublishedResource sent;
    sent.content_type = PublishTable::STRINGVAL;
    sent.id = resource_id(key, key_length);
    sent.key.assign(key, static_cast<size_t>(key_length));
    // A long owner is cut to 511 bytes to fit its field, unlike a long key, which is refused: a
    // cut key would name another resource.
    sent.owner = checked.owner.substr(0, kTextRoom - 1);
    if (compress_value(checked.text, &sent.value) != SUCCESS) {
        m_log.error("Value of %zu bytes refused: compressed it does not fit %d bytes",
                    checked.text.size(), kStoredValueSize);
        return INVALID_PARAM;
    }
    m_log.debug("After compress string length changed from %zu to %zu", checked.text.size(),
                sent.value.size());

    std::string ip;
    uint16_t port = 0;
    // Without a super node the value is not entered in the table, so the tick will not send it
    // later; the caller has to publish again.
    if (!super_node_address(&ip, &port)) {
        if (callback != nullptr) {
            const KeyName name(sent.key);
            bool proceed = false;
            callback->OnSetValueResponse(name.text, nullptr, 0, true, 0, &proceed);
        }
        return NO_SN;
    }
    VYN_Param_Publish* param = publish_param(sent);
    param->set_callback(callback);
    uint32_t id = 0;
    Transaction* transaction = prepare(LOCAL_SET_VALUE, param, ip, port, &id);
    if (transaction == nullptr) return OPERATION_NOT_SUPPORTED;
    // The entry and the caller's id are written before the dispatch. Once dispatched, the
    // transaction may run on another thread: its answer must find the entry, and the parameter may
    // no longer be read here.
    m_table.update(sent, checked.expires,
                   TransactionMgr::instance()->make_transaction_id_from_param(param, id), m_now());
    if (transaction_id != nullptr) *transaction_id = id;
    VYNDispatcher::instance()->dispatch(transaction);
    return SUCCESS;
}

int ResourceMgr::UserLookup(const char* key, int key_length, unsigned* transaction_id,
                            IGetValueCallBack* callback, VYN_Param_Custom_Message* next,
                            const char* user_message) {
    // Cleared first, so that every failure exit below leaves the caller with id 0.
    if (transaction_id != nullptr) *transaction_id = 0;
    const std::string key_text =
        key != nullptr && key_length > 0 ? std::string(key, static_cast<size_t>(key_length)) : "";
    if (key_text.empty() || key_text.size() >= kTextRoom) {
        // No parameter holds the follow-up message yet, so it has to be deleted separately here.
        delete next;
        report_lookup_end(key_text, callback);
        return INVALID_PARAM;
    }
    auto* object = new LObject();
    object->key = key_text;
    object->kind = LObject::kValueLookup;
    type12_attr& lookup = object->lookup;
    lookup.present = true;
    lookup.b0 = LObject::kValueLookup;
    if (Client* client = Client::installed()) client->get_local_peerinfo(lookup.owner);
    put_bytes(lookup.resource_id, resource_id(key, key_length));
    put_text(lookup.name, key_text);
    if (user_message != nullptr && *user_message != '\0') {
        // Stops at 1400 bytes or at the terminator, whichever comes first, so a longer message is
        // cut and not refused.
        const size_t length = strnlen(user_message, kUserMessageSize);
        put_bytes(lookup.sub37, std::string(user_message, length));
    }
    m_log.debug("hash size:%d", kResourceIdLength);
    m_log.debug("UserLookup: unhashed-id: %s", key_text.c_str());

    auto* param = new VYN_Param_Lookup();
    param->set_object(object);
    param->set_callback(callback);
    // From here the follow-up message belongs to the parameter, so the later failure exits do not
    // delete it themselves.
    if (next != nullptr) param->set_next_param(next);
    std::string ip;
    uint16_t port = 0;
    if (!super_node_address(&ip, &port)) {
        delete param;
        report_lookup_end(key_text, callback);
        return NO_SN;
    }
    uint32_t id = 0;
    Transaction* transaction = prepare(LOCAL_GET_VALUE, param, ip, port, &id);
    if (transaction == nullptr) {
        report_lookup_end(key_text, callback);
        return OPERATION_NOT_SUPPORTED;
    }
    // Ties the follow-up message to the lookup that releases it. This must precede the dispatch,
    // after which the message may be in use on another thread.
    if (next != nullptr) next->set_ori_transaction_id(id);
    if (transaction_id != nullptr) *transaction_id = id;
    VYNDispatcher::instance()->dispatch(transaction);
    return SUCCESS;
}

int ResourceMgr::on_custom_message(const VYNPMessage* message) {
    if (message == nullptr) return INVALID_PARAM;
    const type36_attr& payload = message->attr36;
    if (!payload.present || payload.len1 == 0) return SUCCESS;
    // The stated length comes from the message, so it is capped at the array's size before any
    // byte is read.
    const size_t length =
        payload.len1 < type36_attr::kMaxText1 ? payload.len1 : type36_attr::kMaxText1;
    KickNotice notice;
    const KickNotice::Kind kind = KickNotice::read(payload.text1, length, &notice);
    if (kind == KickNotice::kPlain) return SUCCESS;
    m_log.debug("Got a message %s", message_summary(payload.text1, length).c_str());
    if (kind == KickNotice::kOther) return SUCCESS;
    if (kind == KickNotice::kBroken) return INVALID_PARAM;

    Client* client = Client::installed();
    if (client == nullptr) return SHOULD_NOT_BE_HERE;
    const std::string user = client->get_user_name();
    const std::string ip = client->get_public_ip();
    const uint16_t port = client->get_public_port();
    const std::string session = client->get_session();
    // All four must match. A late notice for an earlier session of the same user and address is
    // therefore ignored and does not end the present login.
    if (notice.name != user || notice.ip != ip || notice.port != port ||
        notice.session != session) {
        m_log.debug(
            "Local user:%s:%s:%d session %s,target user:%s:%s:%d session %s is not the same,ignore",
            user.c_str(), ip.c_str(), port, masked(session).c_str(), notice.name.c_str(),
            notice.ip.c_str(), notice.port, masked(notice.session).c_str());
        return SHOULD_NOT_BE_HERE;
    }
    m_log.warn("Got kick notify,user (%s:%s:%d) session %s will remove from publish table",
               user.c_str(), ip.c_str(), port, masked(session).c_str());
    if (ServiceHooks* hooks = ServiceHooks::instance()) hooks->uninit_presence();
    // Emptying the table keeps the tick from publishing again for the user who was logged off. No
    // withdrawals are sent.
    clear_publish_table();
    client->set_state(PDISCONNECTED);
    client->set_authenticated(false);
    client->clear_cp_list();
    return USER_KICKED;
}

int ResourceMgr::on_set_response(const VYNPMessage& response) {
    // Matched by the transaction key that publish stored with the entry. An answer with another
    // status, or without attr14, leaves the entry's dates alone.
    if (response.status == kOk && response.attr14.present) {
        m_table.answered(response.get_key(), m_now());
    }
    return SUCCESS;
}

// True means that a super node was known, not that the request was sent: a transaction that could
// not be created still gives true.
bool ResourceMgr::send_stored(const PublishedResource& resource, bool withdrawal,
                              const std::shared_ptr<SendCountdown>& unsent) {
    std::string ip;
    uint16_t port = 0;
    if (!super_node_address(&ip, &port)) return false;
    VYN_Param_Publish* param = publish_param(resource);
    if (withdrawal) {
        param->set_reauth_retry(0);
        param->set_ignore_response(1);
    }
    if (unsent) {
        // Counted before the dispatch, so that a waiter cannot see zero while this request is
        // still on its way.
        unsent->add();
        param->set_send_notice(unsent);
    }
    uint32_t id = 0;
    if (Transaction* transaction = prepare(LOCAL_SET_VALUE, param, ip, port, &id)) {
        VYNDispatcher::instance()->dispatch(transaction);
    }
    return true;
}

void ResourceMgr::withdraw_all(bool wait_sent) {
    // Shared ownership is needed because the wait may run out while requests still hold the
    // countdown.
    auto unsent = wait_sent ? std::make_shared<SendCountdown>() : nullptr;
    m_table.take_all([this, &unsent](IRO3& entry) {
        std::string text;
        std::string block;
        // The stored block is unpacked, its expiry set to "0" and packed again, so
        // {"expires":"300"} goes out as {"expires":"0"} with its other members kept. An entry that
        // fails on the way is dropped and the rest continue.
        if (!decompress_value(entry.resource.value, &text) ||
            compress_value(with_member(text, "expires", "0"), &block) != SUCCESS) {
            m_log.error("Resource key=%s dropped unsent: its withdrawal cannot be built",
                        entry.resource.key.c_str());
            return;
        }
        entry.resource.value = block;
        send_stored(entry.resource, true, unsent);
    });
    // Outside the table's mutex: a failing set transaction empties the table.
    if (unsent && !unsent->wait(kWithdrawWaitMs)) {
        m_log.error("%zu withdrawals not sent within %d ms", unsent->remaining(), kWithdrawWaitMs);
    }
}

int ResourceMgr::clear_publish_table() {
    m_table.clear();
    return SUCCESS;
}

void ResourceMgr::erase_sip_resource() {
    m_table.erase_content_type(PublishTable::SIP_CONTACT);
}

int ResourceMgr::on_timeout(const TimeValue& now, void*) {
    // The exchange returns the old flag, so the random generator is seeded on the first tick and
    // not again.
    if (!m_seeded.exchange(true)) std::srand(static_cast<unsigned>(std::time(nullptr)));
    // Without a super node the failure is just logged here, and the client's own timer work below
    // still runs.
    m_table.for_due(now, [this](const IRO3& entry) {
        if (!send_stored(entry.resource, false)) m_log.error("Can't get a peer to publish");
    });
    if (Client* client = Client::installed()) client->on_timer();
    return 0;
}

}  // namespace VYNFramework
