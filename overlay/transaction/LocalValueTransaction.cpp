/*
 * Carries a publish or a lookup through its exchange with one super node, from the request to the
 * deletion of the object. send_request starts it; each answer is first judged by status and then
 * counted by response id, while handle_timeout resends or gives up on this node. A 401 and a final
 * time-out both lead to login_then_replace, which dispatches a login whose successor is a fresh
 * transaction holding the LObject and the callback. Several methods delete the object, so their
 * callers must not touch a member afterwards. Once the LObject and the callback have moved, this
 * transaction can no longer resend or report with them.
 */
#include "transaction/LocalValueTransaction.h"

#include "ResultCode.h"
#include "node/Client.h"
#include "node/JsonText.h"
#include "node/LocalNode.h"
#include "node/ServiceHooks.h"
#include "protocol/VYNPMessage.h"
#include "protocol/VYNProtocolImp.h"
#include "src/worker/VYNDispatcher.h"
#include "transaction/LObject.h"
#include "transaction/RemoteKeepAlive.h"
#include "transaction/TransactionMgr.h"
#include "transaction/TransactionStarter.h"
#include "transaction/TransactionType.h"

namespace VYNFramework {
namespace {

constexpr uint16_t kUnauthorized = 401;
constexpr uint16_t kGone = 410;
constexpr int kCandidateRoom = 5;  // the sender of an answer joins a list shorter than this

}  // namespace

// A missing parameter or LObject returns without report_failure, while another activate code, a
// null message, a builder error or an encoding result of 0 or less goes through it. What send
// returns is passed back as it is, with no report made here.
template <class P>
int Local_Value_Transaction<P>::send_request(Builder build, const char* no_object_line) {
    this->log(9, "Start with activate code %d", this->get_activate_code());
    const P* param = this->get_param();
    int result = INVALID_STATE;
    if (this->get_activate_code() == 200) {
        if (param == nullptr || param->get_object() == nullptr) {
            if (no_object_line != nullptr) this->log(0, "%s", no_object_line);
            return NULL_POINTER;
        }
        result = this->m_message == nullptr
                     ? NULL_POINTER
                     : (VYNProtocolImp::instance()->*build)(param->get_object(), this->m_message,
                                                            param->get_transaction_id());
        if (result == SUCCESS) {
            if (this->encode_request() > 0) return this->send(flood_mode());
            result = INVALID_PARAM;
        }
    }
    report_failure();
    return result;
}

// An original id of 0 means that this transaction replaced no other. With original id 7 and own id
// 9 the result is 7, with 0 and 9 it is 9, and without a parameter it is 0.
template <class P>
uint32_t Local_Value_Transaction<P>::reported_id() const {
    const P* param = this->get_param();
    if (param == nullptr) return 0;
    return param->get_ori_transaction_id() != 0 ? param->get_ori_transaction_id()
                                                : param->get_transaction_id();
}

// After true the object no longer exists, so the caller has to return *result at once. Writing
// *result after the delete works because the pointer is an argument, provided that it points
// outside this object.
template <class P>
bool Local_Value_Transaction<P>::ended_by_status(VYNPMessage* message, int* result) {
    if (message == nullptr) {
        report_failure();
        delete this;
        *result = NULL_POINTER;
        return true;
    }
    if (message->status == kUnauthorized) {
        bool connected = false;
        bool access = false;
        LocalNode* node = LocalNode::instance();
        if (node == nullptr || !node->find_candidate(message->peer_info, &connected, &access)) {
            this->log(1, "Not access SN,won't re-authenticate");
            report_failure();
        } else if (connected && access) {
            // Has to run before the delete below, because it reads the parameter and moves the
            // LObject and the callback out of it.
            reauthenticate();
        }
        delete this;
        *result = SUCCESS;
        return true;
    }
    if (message->status == kGone) {
        this->log(1, "Current session is invalid,logoff now");
        this->force_logoff(true);
        delete this;
        *result = SUCCESS;
        return true;
    }
    return false;
}

template <class P>
bool Local_Value_Transaction<P>::count_response(const VYNPMessage& message,
                                                const char* no_id_line) {
    if (!message.attr38.present) {
        this->log(3, "%s", no_id_line);
        return true;
    }
    const auto id = static_cast<int32_t>(message.attr38.value);
    // The set refuses an id it already holds: for the ids 0, 1 and 1 the third answer gives false
    // and response_count stays at 2.
    if (!m_response_ids.insert(id).second) {
        this->log(3, "ResponseACK with id %d re-transmitted,ignore", id);
        return false;
    }
    return true;
}

template <class P>
void Local_Value_Transaction<P>::take_end_flag(const VYNPMessage& message, bool last) {
    // Without the flag the index keeps its value, so it stays at kNoEndYet until a flagged answer
    // arrives; one with id 3 then sets it to 3.
    if (!last) return;
    if (message.attr38.present) {
        m_end_response_index = static_cast<int32_t>(message.attr38.value);
        this->log(9, "Got end response id %d", m_end_response_index);
    } else {
        m_end_response_index = 0;
        this->log(9, "No response id exist,set end response to %d", m_end_response_index);
    }
}

template <class P>
void Local_Value_Transaction<P>::note_answer(const VYNPMessage& message) {
    if (Client* client = Client::installed()) {
        // A list of 4 candidates still takes the sender and a list of 5 does not; the hook below
        // is called either way.
        if (client->cp_count() < kCandidateRoom) {
            client->add_candidate_sn(message.peer_info, true, true);
        }
    }
    if (ServiceHooks* hooks = ServiceHooks::instance()) hooks->on_set_response(message);
}

template <class P>
void Local_Value_Transaction<P>::send_cancel() {
    const P* param = this->get_param();
    if (param == nullptr) return;
    auto* cancel = new VYN_Param_Cancel();
    cancel->set_cancel_transaction_id(param->get_transaction_id());
    cancel->set_ip(param->get_ip());
    cancel->set_port(param->get_port());
    cancel->set_transport(param->get_transport());
    start_transaction(LOCAL_CANCEL_TRANSACTION, cancel);
}

// The timer is stopped while the object still exists; the caller must return without using the
// object again.
template <class P>
void Local_Value_Transaction<P>::stop_now() {
    this->log(9, "Stopping transaction now");
    this->stop_timer();
    delete this;
}

// Needs a non-null parameter, which is not checked here. The own transaction id becomes the
// original id of the new parameter, which still lacks an id of its own until the caller sets one.
template <class P>
P* Local_Value_Transaction<P>::hand_over(const std::string& ip, uint16_t port) {
    P* param = this->get_param();
    auto* next = new P();
    next->set_ip(ip);
    next->set_port(port);
    next->set_transport(UDP);
    next->set_ori_transaction_id(param->get_transaction_id());
    next->set_reauth_retry(param->get_reauth_retry());
    next->set_ignore_response(param->get_ignore_response());
    next->set_object(param->take_object());
    next->set_callback(param->get_callback());
    // Two parameters must not both hold the callback, or the application could be called from the
    // old and from the new transaction.
    param->set_callback(nullptr);
    hand_over_extras(*param, *next);
    return next;
}

template <class P>
bool Local_Value_Transaction<P>::link_chain(Transaction& login, uint32_t login_id,
                                            Transaction& replacement, uint32_t replacement_id) {
    TransactionMgr* mgr = this->m_mgr;
    const uint32_t own_id = this->get_param()->get_transaction_id();
    // A replacement that moves again stays in the chain of the id the application holds.
    const bool member = this->is_in_chain() != 0;
    uint32_t chain = member ? this->get_chain_id() : 0;
    // A chain is made only for a transaction outside any chain; a member reuses its own, and then
    // its own id is not added a second time.
    if (!member && mgr->create_chain(own_id, &chain) != SUCCESS) return false;
    const bool linked = (member || mgr->add_in_chain(chain, own_id) == SUCCESS) &&
                        mgr->add_in_chain(chain, login_id) == SUCCESS &&
                        mgr->add_in_chain(chain, replacement_id) == SUCCESS;
    if (!linked) {
        // Only a chain made in this call is deleted; one that existed before may hold other
        // transactions.
        if (!member) mgr->delete_chain(chain);
        return false;
    }
    // The chain marks are set after all the ids were accepted, so a failed link leaves the three
    // objects unmarked. The cast gives the braced list a single element type, without which the
    // loop would not compile.
    for (Transaction* t : {static_cast<Transaction*>(this), &login, &replacement}) {
        t->set_in_chain(1);
        t->set_chain_id(chain);
    }
    this->set_next(&login);
    this->set_next_id(login_id);
    // The login counts as dispatched already, because login_then_replace dispatches it itself
    // right after this.
    this->set_next_dispatched(1);
    return true;
}

// Everything that can stop the move is created first, and the LObject and the callback leave this
// transaction only afterwards. A false result therefore means that the old parameter is still
// whole and a failure can be reported with it.
template <class P>
bool Local_Value_Transaction<P>::login_then_replace(const std::string& ip, uint16_t port,
                                                    bool chained) {
    LocalNode* node = LocalNode::instance();
    if (node == nullptr) return false;
    TransactionMgr* mgr = this->m_mgr;
    auto* login_param = new VYN_Param_Authenticate();
    login_param->set_user_name(node->get_user_name());
    login_param->set_authen_msg(node->get_authen_msg());
    login_param->set_ip(ip);
    login_param->set_port(port);
    login_param->set_transport(UDP);
    login_param->set_ori_transaction_id(this->get_param()->get_transaction_id());
    uint32_t login_id = 0;
    uint32_t replacement_id = 0;
    Transaction* login = mgr->create_transaction(AUTHENTICATE_TO_SN, &login_id);
    Transaction* replacement = mgr->create_transaction(kind_type(), &replacement_id);
    login_param->set_transaction_id(login_id);
    const bool built =
        login != nullptr && replacement != nullptr && login->adopt_param(login_param);
    if (!built) {
        // The login parameter is deleted here only if the login did not take it, for example when
        // the replacement is null and adopt_param was never called. Otherwise it belongs to the
        // login, and deleting it here too would free it twice.
        if (login == nullptr || login->get_base_param() != login_param) delete login_param;
        delete login;
        delete replacement;
        return false;
    }
    P* next = hand_over(ip, port);
    next->set_transaction_id(replacement_id);
    replacement->adopt_param(next);
    login->set_next(replacement);
    login->set_next_id(replacement_id);
    // A failed chain does not stop the move: the login is dispatched all the same, and just the
    // cancel by the old id is lost.
    if (chained && !link_chain(*login, login_id, *replacement, replacement_id)) {
        this->log(3, "Chain of %x not made,a cancel reaches the replacement only by its own id",
                  this->get_param()->get_transaction_id());
    }
    VYNDispatcher::instance()->dispatch(login);
    return true;
}

template <class P>
void Local_Value_Transaction<P>::reauthenticate() {
    // The node loses its authenticated state even when the parameter allows no retry.
    if (LocalNode* node = LocalNode::instance()) node->set_authenticated(false);
    const P* param = this->get_param();
    if (param == nullptr || !param->get_reauth_retry()) return;
    login_then_replace(param->get_ip(), static_cast<uint16_t>(param->get_port()), false);
}

template <class P>
void Local_Value_Transaction<P>::move_to_next_hop() {
    LocalNode* node = LocalNode::instance();
    Client* client = Client::installed();
    if (node != nullptr) node->set_authenticated(false);
    peerinfo next;
    next.clear();
    peerinfo target;
    target.clear();
    target.addresses.count = 1;
    copy_text_field(target.addresses.entries[0].ip, sizeof target.addresses.entries[0].ip,
                    this->get_param()->get_ip());
    target.addresses.entries[0].port = static_cast<uint16_t>(this->get_param()->get_port());
    int index = 0;
    // The order of the tests matters: get_cp fills `next` before it is compared with the present
    // target, and `index` is valid only after get_prefer_address succeeds. A candidate with the
    // target's own address is no next hop.
    if (client == nullptr || client->get_cp(false, next) != SUCCESS ||
        Client::same_address(next, target) ||
        client->get_prefer_address(next.addresses, &index) != SUCCESS) {
        this->log(1, "No next hop error");
        report_failure();
        return;
    }
    const address_entry& address = next.addresses.entries[index];
    // When the move cannot be built the final report below still reaches the application.
    login_then_replace(address.ip, address.port, true);
}

template <class P>
int Local_Value_Transaction<P>::handle_timeout() {
    // The base class decides whether time remains. On CONTINUE the request is sent again, unless
    // later answers are awaited, when nothing is sent; any other result ends the transaction, and
    // `result` is a local copy that outlives the delete.
    const int result = Transaction::handle_timeout();
    if (result == CONTINUE) return m_waiting_later ? CONTINUE : this->send(flood_mode());
    if (!m_waiting_later) move_to_next_hop();
    if (final_report_due()) report_failure();
    delete this;
    return result;
}

template <class P>
int Local_Value_Transaction<P>::check_recursion() {
    const P* param = this->get_param();
    if (param == nullptr) {
        Transaction::check_recursion();
        return INVALID_PARAM;
    }
    LocalNode* node = LocalNode::instance();
    // The report comes before the base call, which may delete the object; after that call no
    // member may be read.
    if (node != nullptr &&
        node->is_local_address(param->get_ip().c_str(), static_cast<uint16_t>(param->get_port()))) {
        report_failure();
    }
    Transaction::check_recursion();  // deletes the transaction when it loops
    return SUCCESS;
}

// The member definitions live in this .cpp and the header declares both instances extern, so a
// further parameter type needs its own line here or its users will not link.
template class Local_Value_Transaction<VYN_Param_Publish>;
template class Local_Value_Transaction<VYN_Param_Lookup>;

}  // namespace VYNFramework
