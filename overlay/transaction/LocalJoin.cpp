/*
 * Joins a super node and chooses the next step from its answer. A 200 starts the login, a 302
 * starts another Local_Join at the address offered, and any other status is posted to the waiter
 * as it is. Later steps carry this join's own_id() as their original id, which ties them to the
 * join that began the chain. When no answer comes, expire drops the candidate and tries another or
 * reports the time-out.
 */
#include "transaction/LocalJoin.h"

#include "ResultCode.h"
#include "node/Client.h"
#include "protocol/VYNPMessage.h"
#include "protocol/VYNProtocolImp.h"
#include "src/worker/VYNDispatcher.h"
#include "transaction/TransactionMgr.h"
#include "transaction/TransactionStarter.h"

namespace VYNFramework {

int Local_Join::build(VYNPMessage* message, uint32_t id) {
    return VYNProtocolImp::instance()->join(message, id);
}

void Local_Join::start_login(Client& client) {
    auto* param = new VYN_Param_Authenticate();
    param->set_user_name(client.get_user_name());
    param->set_authen_msg(client.get_authen_msg());
    param->set_ip(m_param->get_ip());
    param->set_port(m_param->get_port());
    param->set_transport(UDP);
    // joinVYN forces the login; tryJoinVYN (and a reboot) only tries it.
    param->set_force_login(client.get_join_state() == JS_JOINING ? 1 : 0);
    // Links the login to this join.
    param->set_ori_transaction_id(own_id());
    start_transaction(AUTHENTICATE_TO_SN, param);
}

bool Local_Join::redirect(Client& client, const VYNPMessage& message) {
    if (message.extra_peers.empty()) return false;
    const peerinfo& next = message.extra_peers.front();
    int index = 0;
    // Sets index to the entry used below; without a usable address the redirect fails.
    if (client.get_prefer_address(next.addresses, &index) != SUCCESS) return false;
    // Each new join carries the count plus one, so the limit holds for the whole chain and two
    // nodes redirecting to each other cannot keep it going forever.
    if (m_redirects >= kMaxRedirects) {
        log(1, "Redirected %d times,will not follow another", m_redirects);
        return false;
    }
    uint32_t id = 0;
    Transaction* created = m_mgr->create_transaction(LOCAL_JOIN, &id);
    auto* join = dynamic_cast<Local_Join*>(created);
    if (join == nullptr) {
        // Covers both a null result and a transaction of another type; deleting null does nothing.
        delete created;
        return false;
    }
    auto* param = new VYN_Param();
    param->set_ip(next.addresses.entries[index].ip);
    param->set_port(next.addresses.entries[index].port);
    param->set_transport(UDP);
    // The parameter must carry the id that create_transaction gave out, as the new join is handed
    // to the dispatcher with it.
    param->set_transaction_id(id);
    param->set_ori_transaction_id(own_id());
    join->set_param(param);
    join->set_redirects(m_redirects + 1);
    VYNDispatcher::instance()->dispatch(join);
    return true;
}

void Local_Join::on_answer(Client& client, VYNPMessage& message) {
    const peerinfo responder = message.peer_info;
    // An answered parallel join is counted off here, an expired one in expire.
    if (client.is_parallel_join()) client.join_transaction_done();
    log(9, "Local_Join::on_response_ack:%d", message.status);
    // Read before any candidate is added; at kFillLimit or above the responder is not added, but
    // the join goes on.
    const bool room = client.cp_count() < Client::kFillLimit;
    if (message.status == 200) {
        if (room) client.add_candidate(responder, true, true, false);
        start_login(client);
    } else if (message.status == 302) {
        if (!redirect(client, message)) {
            log(1, "302 without next hop error");
            post(own_id(), NO_SN);
        }
        if (room) client.add_candidate(responder, true, true, false);
    } else {
        post(own_id(), message.status);
    }
}

int Local_Join::expire() {
    if (Client* client = Client::installed()) {
        // Dropped before choose_best_and_join, so the silent node is not among the candidates for
        // the next try.
        client->delete_cp(m_param->get_ip().c_str(), static_cast<uint16_t>(m_param->get_port()),
                          m_param->get_transport());
        const bool parallel = client->is_parallel_join();
        bool started = false;
        if (parallel) {
            client->join_transaction_done();
        } else {
            started = client->choose_best_and_join() == SUCCESS;
        }
        // Once the client is connected, a late time-out of another join posts nothing.
        if (client->get_state() != PCONNECTED) {
            if (!parallel) {
                // PLEASE_WAIT tells the waiter that another join is under way; TIMEOUT means none
                // could be started.
                post(own_id(), started ? PLEASE_WAIT : TIMEOUT);
                // Clears any earlier login, whether or not another join was started.
                client->set_authenticated(false);
            } else if (client->pending_joins() == 0) {
                // Among parallel joins only the one that leaves none pending reports; the earlier
                // time-outs stay silent, since another join may yet succeed.
                post(own_id(), TIMEOUT);
                client->set_authenticated(false);
            }
        }
    }
    delete this;
    return TIMEOUT;
}

}  // namespace VYNFramework
