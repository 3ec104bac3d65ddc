/*
 * Holds the common life of a transaction. run registers it under its channel, makes sure that it
 * has a message, arms the first timer and calls excute, which encodes and sends. While
 * handle_timeout returns CONTINUE the encoded buffer can be sent again, and an answer or
 * acknowledgement stops the timer. The manager keeps the registered ids, the worker bindings and
 * the timer arguments, and the destructor withdraws what the transaction still has there. Several
 * paths end in "delete this", so a caller must not touch the object after them.
 */
#include "transaction/Transaction.h"

#include <cstring>

#include "Globals.h"
#include "ResultCode.h"
#include "node/AppCallbacks.h"
#include "node/LevelLog.h"
#include "node/LocalNode.h"
#include "node/ServiceHooks.h"
#include "protocol/VYNPMessage.h"
#include "src/worker/VYNDispatcher.h"
#include "timer/VYNTimer.h"
#include "transaction/TransactionMgr.h"
#include "transaction/TransactionTerminateCmd.h"
#include "transaction/TransactionType.h"
#include "transport/Transport.h"

namespace VYNFramework {
namespace {

// The copy includes the terminating zero and comes from new[], so it must be freed with delete[].
char* dup_text(const std::string& text) {
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

}  // namespace

Transaction::Transaction()
    : m_mgr(TransactionMgr::instance()), m_copies_cap(m_mgr->get_copies_cap()) {}

Transaction::~Transaction() {
    log(9, "Deleting transc %p", static_cast<void*>(this));
    if (m_in_chain) {
        m_mgr->delete_from_chain(m_chain_id, m_param ? m_param->get_transaction_id() : 0);
        // A next transaction that was never dispatched still belongs to this one; a dispatched one
        // has passed to its worker.
        if (!m_next_dispatched) delete m_next;
    }
    // m_registered is set only after a successful registration, so a duplicate refused with
    // TRANSC_ID_EXIST does not remove the entry of the transaction that holds the id.
    if (m_registered && !m_mgr->is_destroying()) m_mgr->delete_transaction(m_registered_channel);
    if (m_started && !m_bound_channel.empty()) m_mgr->delete_transaction_to_worker(m_bound_channel);
    delete m_param;
    if (m_timer_id != 0) {
        void* arg = nullptr;
        m_mgr->timer()->cancel(m_timer_id, &arg);
        m_timer_id = 0;
        if (arg != nullptr) {
            // Whoever takes the pointer out of the manager's record frees the text; a false result
            // means that it is no longer this object's to delete.
            if (m_mgr->remove_timer_arg(arg)) {
                log(9, "Will delete arg:%p", arg);
                delete[] static_cast<char*>(arg);
            } else {
                log(9, "Arg:%p already deleted,ignore", arg);
            }
        }
    }
}

std::string Transaction::get_channel() const {
    // The message's key comes first; the parameter serves until check_message has built a message
    // from it.
    if (m_message != nullptr) return m_message->get_key();
    return m_mgr->make_transaction_id_from_param(m_param,
                                                 m_param ? m_param->get_transaction_id() : 0);
}

bool Transaction::bind_to_worker(VYNWorkerThread* worker) {
    const std::string channel = get_channel();
    if (m_mgr->add_transaction_to_worker(channel, worker) != SUCCESS) return false;
    // The text is kept because send and the destructor must name the same binding later, even if
    // get_channel has changed by then.
    m_bound_channel = channel;
    return true;
}

int Transaction::run() {
    m_started = 1;
    LocalNode* node = LocalNode::instance();
    int result = check_state(node);
    if (result != SUCCESS) {
        logger().debug("Invalid state %s", node ? node_state_name(node->get_state()) : "NULL");
    } else if ((result = check_Transaction_id()) != SUCCESS) {
        logger().debug("check_Transaction_id return %s", result_name(result));
    } else if ((result = check_message()) != SUCCESS) {
        // The qualified call only arms the first timer. The derived versions would also send,
        // before excute has encoded anything, and could delete the object in the middle of run.
        logger().debug("check_message return %s", result_name(result));
    } else if ((result = Transaction::handle_timeout()) != CONTINUE) {
        logger().debug("handle_timeout return %s", result_name(result));
    } else if ((result = excute()) != SUCCESS) {
        logger().debug("excute return %s", result_name(result));
    } else {
        return SUCCESS;  // excute may have ended the transaction already
    }
    // Reached only when a step failed; result is a local, so it outlives the object.
    delete this;
    return result;
}

int Transaction::check_Transaction_id() {
    const std::string id = get_channel();
    // A second transaction with the same id is turned away here, before it has armed a timer or
    // sent anything.
    if (m_mgr->has_transaction(id)) return TRANSC_ID_EXIST;
    m_mgr->add_transaction(id, this);
    m_registered_channel = id;
    if (m_param != nullptr && m_param->get_ori_transaction_id() != 0) {
        log(9, "[%s]<=ori=>[%s]", id.c_str(),
            m_mgr->make_transaction_id(m_param->get_ori_transaction_id()).c_str());
    }
    m_registered = 1;
    return SUCCESS;
}

int Transaction::check_message() {
    // A received request already has its message; for a transaction without one, it is built from
    // the parameter's node id and transaction id.
    if (m_message != nullptr) return SUCCESS;
    if (m_param == nullptr) return NULL_POINTER;
    m_message = new VYNPMessage();
    std::memcpy(m_message->originator_id, m_param->get_node_id(),
                static_cast<size_t>(param_id_length()));
    m_message->transaction_id = m_param->get_transaction_id();
    return SUCCESS;
}

int Transaction::handle_timeout() {
    if (m_param == nullptr) return NULL_POINTER;
    // m_pass_time already includes the interval that has just run out. With a time-out of 10000
    // and intervals of 4000, calls at 0, 4000 and 8000 arm a timer, and the call at 12000 returns
    // TIMEOUT; the end can thus come later than the time-out itself.
    if (m_pass_time >= m_param->get_timeout()) {
        log(9, "PassTime:%d", m_pass_time);
        log(9, "Transaction timeout ,will terminate");
        return TIMEOUT;
    }
    int32_t interval = m_param->get_interval(m_retransmit_count);
    if (interval == -1) interval = kDefaultInterval;
    m_interval = interval;
    m_pass_time += interval;
    ++m_retransmit_count;

    // The argument is recorded before the timer exists, so that an expiry always finds it.
    char* arg = dup_text(get_channel());
    m_mgr->add_timer_arg(arg);
    m_timer_id = m_mgr->timer()->schedule(m_mgr, interval, arg, false);
    if (m_timer_id < 0 && m_mgr->remove_timer_arg(arg)) {
        log(1, "Fail to add timer,no expiry will come");
        delete[] arg;
    }
    log(9, "Add timer:%d second,id = %ld", interval / 1000, static_cast<long>(m_timer_id));
    log(9, "PassTime:%d", m_pass_time - interval);
    return CONTINUE;
}

void Transaction::stop_timer() {
    if (m_timer_id <= 0) return;
    void* arg = nullptr;
    m_mgr->timer()->cancel(m_timer_id, &arg);
    // Cleared so that the destructor does not cancel the same timer again.
    m_timer_id = 0;
    if (arg != nullptr && m_mgr->remove_timer_arg(arg)) delete[] static_cast<char*>(arg);
}

int Transaction::encode_request(VYNPMessage* message) {
    if (message == nullptr) message = m_message;
    std::memset(m_send_buffer, 0, sizeof m_send_buffer);
    // With no message the length becomes -1, which send refuses.
    m_send_length = message ? message->encode(m_send_buffer, kSendBufferSize) : -1;
    return m_send_length;
}

int Transaction::send(bool flood) {
    if (m_param == nullptr) return INVALID_PARAM;
    int copies = 0;
    if (flood) {
        copies = m_copies;
        // The count doubles after each call up to the cap: starting from 1 with a cap of 8,
        // successive calls send 1, 2, 4, 8 and 8 copies.
        m_copies = m_copies * 2 < m_copies_cap ? m_copies * 2 : m_copies_cap;
    } else {
        copies = m_mgr->get_send_copies();
    }
    const std::string& ip = m_param->get_ip();
    const uint16_t port = static_cast<uint16_t>(m_param->get_port());
    log(9, "Send %s buffer to %s:%d by %d packet", get_name().c_str(), ip.c_str(), port, copies);
    if (!m_bound_channel.empty()) m_mgr->set_peer_address(m_bound_channel, ip, port);
    if (m_send_length <= 0) return INVALID_PARAM;  // nothing encoded: nothing to send
    for (int i = 0; i < copies; ++i) {
        g_transport.send(reinterpret_cast<const char*>(m_send_buffer), m_send_length, ip.c_str(),
                         port, m_param->get_transport(), get_wrap() != 0);
    }
    // Noted once for the whole batch, not for each copy.
    m_param->note_sent();
    return SUCCESS;
}

int Transaction::on_response_ack(VYNPMessage* message) {
    log(9, "Transaction::on_response_ack,rspcode = %d", message ? message->status : 0);
    // Stopped before the status is looked at, so any answer, even an error, ends the repeats.
    stop_timer();
    if (message == nullptr) return SUCCESS;
    LocalNode* node = LocalNode::instance();
    if (message->status == 401) {
        bool connected = false;
        // A new login is started only if the answering peer is a candidate that is both connected
        // and has access; the result is NOT_AUTHENTICATED either way.
        bool access = false;
        if (node && node->find_candidate(message->peer_info, &connected, &access) && connected &&
            access) {
            reauthenticate();
        }
        return NOT_AUTHENTICATED;
    }
    // check_session also stores the answer's session in m_session, which the log line below uses.
    // A 410 with a session the node knows, or with none, does not log the user off.
    if (message->status == 410 && m_type != AUTHENTICATE_TO_SN && !check_session(message)) {
        log(1, "Current session is invalid,other user with session %s logon,logoff now",
            masked(m_session).c_str());
        force_logoff(true);
        return FORCE_LOGOFF;
    }
    return SUCCESS;
}

int Transaction::on_ack(VYNPMessage* message) {
    if (message != nullptr) log(9, "Transaction::on_ack");
    stop_timer();
    return SUCCESS;
}

int Transaction::check_recursion() {
    // A transaction of remote origin runs excute again, which lets the receiving kinds repeat
    // their answer.
    if (m_origin != ORIGIN_LOCAL) return excute();
    LocalNode* node = LocalNode::instance();
    if (node && m_param &&
        node->is_local_address(m_param->get_ip().c_str(),
                               static_cast<uint16_t>(m_param->get_port()))) {
        log(1, "Transaction may be in recursive state,stop now");
        delete this;
        return RECURSIVE;
    }
    return SHOULD_NOT_BE_HERE;
}

int Transaction::handle_terminate(ICancelCallback* callback) {
    const uint32_t own_id = m_param ? m_param->get_transaction_id() : 0;
    log(9, "Terminating %x", own_id);
    int result = SUCCESS;
    if (m_in_chain) {
        if (m_next_id == 0 || m_next == nullptr) {
            if (callback != nullptr) {
                log(9, "[chain:%x] %x in the tail of chain,will finish cancel transaction",
                    m_chain_id, own_id);
                // The tail reports for the whole chain, under the chain's id. If A has dispatched
                // B and B has not dispatched C, A posts a command for B, B ends C directly, and C
                // makes the one OnCancel call.
                callback->OnCancel(m_chain_id, 0);
            }
        } else if (m_next_dispatched) {
            const std::string next_text = m_mgr->make_transaction_id(m_next_id);
            log(9,
                "[chain:%x] Next transaction already dispatched,asyn canceling next "
                "transaction %s",
                m_chain_id, next_text.c_str());
            VYNDispatcher::instance()->dispatch(
                new Transaction_Terminate_Cmd(next_text, m_next_id, callback));
            // The command is carried out later, so CONTINUE tells the caller that the cancellation
            // is still under way.
            result = CONTINUE;
        } else {
            log(9, "[chain:%x] Next transaction not dispatched,syn canceling next transaction %s",
                m_chain_id, m_mgr->make_transaction_id(m_next_id).c_str());
            result = m_next->handle_terminate(callback);
            // The next transaction has deleted itself in handle_terminate; without this line the
            // destructor would delete it a second time.
            m_next = nullptr;
        }
    }
    log(9, "%x terminated", own_id);
    if (!m_in_chain && callback != nullptr) {
        log(9, "Not in chain,finish cancel transaction %x", own_id);
        callback->OnCancel(own_id, 0);
    }
    delete this;
    return result;
}

void Transaction::reauthenticate() {
    LocalNode* node = LocalNode::instance();
    if (node == nullptr || m_param == nullptr) return;
    // The login goes to the address this transaction used, and the node counts as not
    // authenticated from here on.
    node->set_authenticated(false);
    auto* param = new VYN_Param_Authenticate();
    param->set_user_name(node->get_user_name());
    param->set_authen_msg(node->get_authen_msg());
    param->set_ip(m_param->get_ip());
    param->set_port(m_param->get_port());
    param->set_transport(UDP);
    uint32_t id = 0;
    Transaction* login = m_mgr->create_transaction(AUTHENTICATE_TO_SN, &id);
    param->set_transaction_id(id);
    // A refused parameter stays with this method, so both objects are deleted here; after a
    // successful adoption the login owns it.
    if (login == nullptr || !login->adopt_param(param)) {
        delete param;
        delete login;
        return;
    }
    VYNDispatcher::instance()->dispatch(login);
}

int Transaction::force_logoff(bool report) {
    if (ServiceHooks* hooks = ServiceHooks::instance()) {
        hooks->uninit_presence();
        hooks->clear_publish_table();
    }
    LocalNode* node = LocalNode::instance();
    if (node == nullptr) return SUCCESS;
    // The state is changed before the callback, so the application already finds the node
    // disconnected when it hears of the kick.
    node->set_state(PDISCONNECTED);
    node->set_authenticated(false);
    node->clear_cp_list();
    IDHTApplication* application = node->get_application();
    if (report && application != nullptr) {
        log(9, "Will report app err:%s", "USER_KICKED");
        bool processed = false;
        application->OnError(USER_KICKED, "USER_KICKED", 11, nullptr, &processed);
    }
    return SUCCESS;
}

bool Transaction::check_session(const VYNPMessage* message) {
    if (message == nullptr || !message->peer_info.present || !message->peer_info.session.present) {
        // An answer without a session proves nothing about another logon, so it counts as valid.
        return true;
    }
    const auto& field = message->peer_info.session;
    int length = field.length < 0 ? 0 : field.length;
    // The length comes from the received message; it is limited to the field's capacity so that
    // the copy stays inside data.
    if (length > field.kLimit) length = field.kLimit;
    m_session.assign(reinterpret_cast<const char*>(field.data), static_cast<size_t>(length));
    LocalNode* node = LocalNode::instance();
    return node != nullptr && node->has_session(m_session);
}

bool Transaction::adopt_param(VYN_Param*) {
    // Returning false leaves the parameter with the caller, who must delete it.
    return false;
}

void Transaction::set_ip(const std::string& ip) {
    // Without a parameter the setters drop the value, so a parameter has to be in place before
    // they are called.
    if (m_param) m_param->set_ip(ip);
}

void Transaction::set_port(uint16_t port) {
    if (m_param) m_param->set_port(port);
}

void Transaction::set_transport(int32_t transport) {
    if (m_param) m_param->set_transport(transport);
}

}  // namespace VYNFramework
