// The check machinery of the ICE session: performing checks, their results, answering the peer's
// Binding requests with role-conflict resolution and triggered checks, the state updates after a
// finished check, completion and the ICE_NOMINATE_RESULT exchange.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "nat/p2p/pjnath/ice_session.h"
#include "nat/p2p/pjnath/nat_errno.h"
#include "nat/p2p/pjnath/stun_session.h"
#include "pj/log.h"
#include "pj/os.h"
#include "pj/pool.h"
#include "pj/status.h"

namespace {

// Values of ice_req_data::list. They tell on_check_result whether a finished request was a
// connectivity check, whose state must be updated, or the nominate exchange, which belongs to no
// check.
constexpr int kClistRequest = 0;
constexpr int kValidListRequest = 1;
// The largest local preference that survives the 16-bit mask in ice_calc_cand_prio.
constexpr pj_uint32_t kLocalPref = 65535;

// The user data of a check's request.
struct ice_req_data {
    // The session is taken from here when the request completes; the STUN session's own user data
    // is the component.
    ice_sess* ice;
    int list;
    // A position, not a pointer. For a check it stays right because triggered checks are appended
    // to the check list and the list is not sorted again once checks run.
    unsigned index;
};

// Numbers the foundations of remote candidates learned from requests. It is shared by all
// sessions, each with its own mutex, so it has to be atomic.
std::atomic<unsigned> g_prflx_counter{0};

// Tells the application how the nomination ended. Both callers hold the session mutex, so
// on_ice_complete runs under it.
void report_nomination(ice_sess* ice, pj_status_t status) {
    if (ice->nominate_reported) return;
    ice->nominate_reported = PJ_TRUE;  // set before the call: one report per session
    if (ice->cb.on_ice_complete != nullptr) ice->cb.on_ice_complete(ice, status);
}

// Joins the two 32-bit halves: hi 1 and lo 2 give 0x100000002. The high half is widened before the
// shift because shifting a 32-bit value by 32 is undefined. The attribute must not be null;
// callers test it first.
pj_uint64_t uint64_value(const stun_attr_hdr* attr) {
    auto* a = reinterpret_cast<const stun_uint64_attr*>(attr);
    return (static_cast<pj_uint64_t>(a->value.hi) << 32) | a->value.lo;
}

// Writes the log line alone; the caller still has to move the check to Failed.
void log_failed(ice_sess* ice, const ice_sess_check* check, const char* why) {
    char text[160];
    ice_check_text(ice, check, text, sizeof text);
    PJ_LOG(4, ice->obj_name, "Check %s%s: connectivity check FAILED: %s", text,
           check->nominated ? " (nominated)" : " (not nominated)", why);
}

// Run by the controlled agent when ICE succeeds: it tells the controlling agent that a pair is in
// use. One request goes out, for the first nominated valid pair, and nothing is sent if there is
// none. take_success keeps the list sorted by falling priority, so the first is also the best.
void send_nominate_result(ice_sess* ice) {
    for (unsigned i = 0; i < ice->valid_list.count; ++i) {
        ice_sess_check* pair = &ice->valid_list.checks[i];
        if (!pair->nominated) continue;
        // Component ids start at 1 while the comp array starts at 0, hence the subtraction
        // wherever a session is looked up.
        stun_session* sess = ice->comp[pair->lcand->comp_id - 1].stun_sess;
        stun_tx_data* tdata = nullptr;
        pj_status_t status =
            stun_session_create_req(sess, STUN_BINDING_REQUEST, STUN_MAGIC, nullptr, &tdata);
        if (status != PJ_SUCCESS) {
            stun_log_err(ice->obj_name, "Error creating STUN request", status);
            return;
        }
        // The value 1 means success. The peer's on_check_request turns it into PJ_SUCCESS and
        // echoes it, and on_check_result looks for that same 1 in the answer. The request has no
        // PRIORITY, which is how the peer can tell it from a check.
        stun_msg_add_uint_attr(tdata->pool, tdata->msg, STUN_ATTR_ICE_NOMINATE_RESULT, 1);
        auto* rd = pj_pool_zalloc_t<ice_req_data>(tdata->pool);
        *rd = ice_req_data{ice, kValidListRequest, i};
        // The valid-list tag keeps on_check_result from applying this answer to the check at the
        // same index in the check list.
        tdata->user_data = rd;
        status = stun_session_send_msg(sess, PJ_FALSE, &pair->rcand->addr,
                                       sizeof pair->rcand->addr, tdata, ICE_CHECK_BUDGET_MSEC,
                                       nullptr);
        if (status != PJ_SUCCESS) stun_log_err(ice->obj_name, "Error sending STUN request", status);
        return;
    }
}

// Records the final status once; later calls only log. It does not call on_ice_complete: after a
// success that waits for the nominate exchange, where report_nomination makes the call on both
// sides.
void ice_complete(ice_sess* ice, pj_status_t status) {
    PJ_LOG(3, ice->obj_name, "ICE on_ice_complete......%d", status);
    if (ice->is_complete) return;
    // Set before the nominate request is sent, since sending can lead back into this session and
    // must not complete it twice.
    ice->is_complete = PJ_TRUE;
    ice->ice_status = status;
    if (ice->role == ICE_ROLE_CONTROLLED && status == PJ_SUCCESS) send_nominate_result(ice);
}

// Changes the state and nothing else. Whether the session is finished is decided by
// on_check_complete, which callers run afterwards or are already inside.
void fail_check(ice_sess* ice, ice_sess_check* check, pj_status_t status) {
    ice_check_set_state(ice, check, ICE_CHECK_FAILED, status);
}

// RFC 5245 7.1.2.2.2 and 8.2 for a check that succeeded or failed.
void on_check_complete(ice_sess* ice, ice_sess_check* check) {
    // Works in three steps: unfreeze related checks, settle the component if the check was
    // nominated, then decide whether the whole session is done. It needs the session mutex and the
    // check's final state already set.
    ice_sess_checklist* clist = &ice->clist;
    const unsigned comp_id = check->lcand->comp_id;
    // A success suggests that other pairs with the same local foundation will work too, so these
    // go from Frozen to Waiting in every component. The pacing timer then sends them in its next
    // round.
    if (check->state == ICE_CHECK_SUCCEEDED) {
        for (unsigned i = 0; i < clist->count; ++i) {
            ice_sess_check* c = &clist->checks[i];
            if (c->state == ICE_CHECK_FROZEN &&
                std::strcmp(c->lcand->foundation, check->lcand->foundation) == 0)
                ice_check_set_state(ice, c, ICE_CHECK_WAITING, PJ_SUCCESS);
        }
    }
    // A nominated success settles its component, so the component's other unfinished checks are
    // dropped. Checks of other components are left running.
    if (check->state == ICE_CHECK_SUCCEEDED && check->nominated) {
        PJ_LOG(4, ice->obj_name, "Check %d is successful and nominated",
               static_cast<int>(check - clist->checks));
        for (unsigned i = 0; i < clist->count; ++i) {
            ice_sess_check* c = &clist->checks[i];
            if (c == check || c->lcand->comp_id != comp_id) continue;
            char text[160];
            ice_check_text(ice, c, text, sizeof text);
            // These have no request in flight, so a state change is enough to keep the pacing
            // timer from sending them.
            if (c->state == ICE_CHECK_FROZEN || c->state == ICE_CHECK_WAITING) {
                PJ_LOG(4, ice->obj_name, "Check %s to be failed because state is %s", text,
                       ice_get_check_state_name(c->state));
                fail_check(ice, c, PJ_ECANCELLED);
            } else if (c->state == ICE_CHECK_IN_PROGRESS && c->tdata != nullptr) {
                PJ_LOG(4, ice->obj_name, "Cancelling check %s (In Progress)", text);
                // The pointer is taken out of the check before the cancel, so that the check no
                // longer refers to a request that is being given up.
                stun_tx_data* tdata = c->tdata;
                c->tdata = nullptr;
                stun_session_cancel_req(ice->comp[comp_id - 1].stun_sess, tdata, PJ_FALSE, 0);
                fail_check(ice, c, PJ_ECANCELLED);
            }
        }
        // valid_check is what ice_sess_send_data sends to. It points into the check list, not the
        // valid list. A later nominated check replaces it only with a strictly higher priority, so
        // on a tie the earlier one stays.
        ice_sess_comp* comp = &ice->comp[comp_id - 1];
        if (comp->valid_check == nullptr || comp->valid_check->prio < check->prio)
            comp->valid_check = check;
    }
    // Success needs a nominated, successful check in every component. With two components, a
    // result for component 1 alone falls through to the tests below.
    bool all_nominated = true;
    for (unsigned i = 0; i < ice->comp_cnt; ++i)
        all_nominated = all_nominated && ice->comp[i].valid_check != nullptr;
    if (all_nominated) return ice_complete(ice, PJ_SUCCESS);
    // While a check is still unfinished, a later result can change the outcome, so nothing is
    // decided yet.
    for (unsigned i = 0; i < clist->count; ++i) {
        const int s = clist->checks[i].state;
        if (s == ICE_CHECK_FROZEN || s == ICE_CHECK_WAITING || s == ICE_CHECK_IN_PROGRESS) return;
    }
    // All checks are finished but some component has no nominated pair. The controlled agent
    // cannot nominate by itself, so if each component has at least one valid pair it keeps
    // waiting; a request with USE-CANDIDATE then brings it back here through
    // ice_handle_incoming_check.
    if (ice->role == ICE_ROLE_CONTROLLED) {
        bool valid_for_all = true;
        for (unsigned c = 1; c <= ice->comp_cnt; ++c) {
            bool found = false;
            for (unsigned i = 0; i < ice->valid_list.count && !found; ++i)
                found = ice->valid_list.checks[i].lcand->comp_id == c;
            valid_for_all = valid_for_all && found;
        }
        if (valid_for_all) return;  // waits for the controlling agent's nomination
    }
    // Reached when no unfinished check is left and waiting cannot help. Example: two components,
    // where every check of component 2 failed.
    ice_complete(ice, PJNATH_EICEFAILED);
}

// Finds the first local candidate with this address and port, whatever its component or type, or
// null. The result points into the session's lcand array.
ice_sess_cand* find_local_by_addr(ice_sess* ice, const sockaddr_in& addr) {
    for (unsigned i = 0; i < ice->lcand_cnt; ++i)
        if (ice_same_addr(ice->lcand[i].addr, addr)) return &ice->lcand[i];
    return nullptr;
}

// A success response: the valid pair, a peer-reflexive local candidate when needed.
pj_status_t take_success(ice_sess* ice, ice_sess_check* check, const stun_message* response) {
    // The mapped address is the source address the peer saw on our request, so it shows which
    // local candidate the packet really appeared to come from.
    auto* xaddr = reinterpret_cast<const stun_sockaddr_attr*>(
        stun_msg_find_attr(response, STUN_ATTR_XOR_MAPPED_ADDR, 0));
    // Without an IPv4 mapped address no valid pair can be built; the caller then fails the check
    // with this status.
    if (xaddr == nullptr || xaddr->sockaddr.addr.sa_family != AF_INET)
        return PJNATH_ESTUNNOMAPPEDADDR;
    const sockaddr_in mapped = xaddr->sockaddr.ipv4;
    ice_sess_cand* lcand = find_local_by_addr(ice, mapped);
    // An unknown mapped address means that a NAT on the path made a new mapping. It becomes a
    // peer-reflexive candidate whose base is that of the candidate the check was sent from.
    if (lcand == nullptr) {
        char foundation[32];
        ice_calc_foundation(foundation, sizeof foundation, ICE_CAND_TYPE_PRFLX,
                            &check->lcand->base_addr);
        unsigned id = 0;
        // ice_sess_add_cand locks the session mutex again, which works because the mutex is
        // recursive. A full candidate table comes back as an error and fails the check.
        pj_status_t status = ice_sess_add_cand(ice, check->lcand->comp_id, ICE_CAND_TYPE_PRFLX,
                                               kLocalPref, foundation, &mapped,
                                               &check->lcand->base_addr, nullptr, sizeof mapped,
                                               &id);
        if (status != PJ_SUCCESS) return status;
        lcand = &ice->lcand[id];
    }
    ice_sess_valid_list* vl = &ice->valid_list;
    // The same pair can succeed again, for example after a check was sent a second time. It must
    // stay a single entry, so only its nominated flag is refreshed.
    for (unsigned i = 0; i < vl->count; ++i) {
        if (vl->checks[i].lcand == lcand && vl->checks[i].rcand == check->rcand) {
            vl->checks[i].nominated = check->nominated;
            return PJ_SUCCESS;
        }
    }
    if (vl->count >= ICE_MAX_CHECKS) return PJ_ETOOMANY;
    ice_sess_check* pair = &vl->checks[vl->count++];
    std::memset(pair, 0, sizeof *pair);
    pair->lcand = lcand;
    pair->rcand = check->rcand;
    // Computed anew rather than copied from the check, because the local candidate may now be the
    // peer-reflexive one, with another priority.
    pair->prio = ice_calc_pair_prio(ice, lcand, check->rcand);
    pair->state = ICE_CHECK_SUCCEEDED;
    pair->nominated = check->nominated;
    // Sorting comes last because it moves entries, after which pair may point at a different one.
    // send_nominate_result and ice_sess_find_default_cand rely on the order.
    ice_sort_checks(vl->checks, vl->count);
    return PJ_SUCCESS;
}

// Completion handler for the requests of ice_perform_check and send_nominate_result. It sorts out
// nominate answers first, then role conflicts, then real check results, and each path releases the
// mutex before it returns.
void on_check_result(stun_session* sess, pj_status_t status, stun_tx_data* tdata,
                     const stun_message* response, const void* src_addr, unsigned) {
    auto* rd = static_cast<ice_req_data*>(tdata->user_data);
    if (rd == nullptr || stun_session_get_user_data(sess) == nullptr) return;
    ice_sess* ice = rd->ice;
    pj_mutex_lock(ice->mutex);
    // The echoed value 1 completes the nominate exchange on the controlled side, and the
    // application hears of it here. The response is tested for null because a request can also end
    // without one.
    if (ice->role == ICE_ROLE_CONTROLLED && response != nullptr) {
        auto* result = reinterpret_cast<const stun_uint_attr*>(
            stun_msg_find_attr(response, STUN_ATTR_ICE_NOMINATE_RESULT, 0));
        if (result != nullptr && result->value == 1) {
            report_nomination(ice, status);
            pj_mutex_unlock(ice->mutex);
            return;
        }
    }
    // Nominate requests have no check to update and stop here. The index test guards the array
    // access below.
    if (rd->list != kClistRequest || rd->index >= ice->clist.count) {
        pj_mutex_unlock(ice->mutex);
        return;
    }
    ice_sess_check* check = &ice->clist.checks[rd->index];
    // Cleared only if it is still this request: a check that was sent again already holds the
    // pointer to its newer request.
    if (check->tdata == tdata) check->tdata = nullptr;
    if (status == pj_status_from_stun_code(STUN_SC_ROLE_CONFLICT)) {
        // The role is read from the request that was sent, not from the session. Say two checks
        // went out as controlling and both meet a conflict: the first answer switches to
        // controlled, the second again yields controlled, and the role does not flip back.
        const bool sent_controlling =
            stun_msg_find_attr(tdata->msg, STUN_ATTR_ICE_CONTROLLING, 0) != nullptr;
        const int new_role = sent_controlling ? ICE_ROLE_CONTROLLED : ICE_ROLE_CONTROLLING;
        if (new_role != ice->role) {
            // The flag was set when the check was sent as controlling. A controlled agent must
            // wait for the peer's USE-CANDIDATE, so it is taken back before the check is repeated.
            if (new_role == ICE_ROLE_CONTROLLED) check->nominated = PJ_FALSE;
            PJ_LOG(4, ice->obj_name, "Changing role because of role conflict response");
            ice_sess_change_role(ice, new_role);
        }
        PJ_LOG(4, ice->obj_name, "Resending check because of role conflict");
        // The conflict says nothing about the path, so the check is not failed; it is sent again
        // at once with the attribute of the new role.
        ice_check_set_state(ice, check, ICE_CHECK_WAITING, PJ_SUCCESS);
        ice_perform_check(ice, &ice->clist, rd->index);
        pj_mutex_unlock(ice->mutex);
        return;
    }
    if (status != PJ_SUCCESS) {
        char text[80];
        pj_strerror(status, text, sizeof text);
        log_failed(ice, check, text);
        fail_check(ice, check, status);
    } else if (!ice_same_addr(*static_cast<const sockaddr_in*>(src_addr), check->rcand->addr)) {
        log_failed(ice, check, "source address mismatch");
        fail_check(ice, check, PJNATH_EICEINSRCADDR);
    } else {
        char text[160];
        ice_check_text(ice, check, text, sizeof text);
        PJ_LOG(4, ice->obj_name, "Check %s%s: connectivity check SUCCESS", text,
               check->nominated ? " (nominated)" : " (not nominated)");
        // The valid pair is stored before the check becomes Succeeded. If it cannot be stored, the
        // check counts as failed even though the peer answered.
        pj_status_t taken = take_success(ice, check, response);
        if (taken != PJ_SUCCESS)
            fail_check(ice, check, taken);
        else
            ice_check_set_state(ice, check, ICE_CHECK_SUCCEEDED, PJ_SUCCESS);
    }
    // Needed after failures as well, since the last failing check is what can end the session.
    on_check_complete(ice, check);
    pj_mutex_unlock(ice->mutex);
}

// Responses go back to the source address of the request, not to a signalled candidate, so they
// also pass NATs that the peer has not told us about.
pj_status_t send_response(stun_session* sess, stun_tx_data* tdata, const void* src,
                          unsigned src_len) {
    return stun_session_send_msg(sess, PJ_TRUE, src, src_len, tdata, ICE_CHECK_BUDGET_MSEC,
                                 nullptr);
}

// Builds and sends an error response with the given STUN code. It returns the error of whichever
// step failed first.
pj_status_t answer_error(stun_session* sess, const stun_message* msg, unsigned code,
                         const void* src, unsigned src_len) {
    stun_tx_data* tdata = nullptr;
    pj_status_t status = stun_session_create_res(sess, msg, code, nullptr, &tdata);
    return status == PJ_SUCCESS ? send_response(sess, tdata, src, src_len) : status;
}

// Answers the peer's Binding requests on one component. A role conflict is settled first, then the
// response goes out, and only then is the request used for a triggered check or kept for later.
pj_status_t on_check_request(stun_session* sess, const pj_uint8_t*, unsigned,
                             const stun_message* msg, const void* src_addr, unsigned src_addr_len,
                             void*) {
    auto* comp = static_cast<ice_sess_comp*>(stun_session_get_user_data(sess));
    ice_sess* ice = comp->ice;
    pj_mutex_lock(ice->mutex);
    pj_status_t status = PJ_SUCCESS;
    // A loop that runs once, so that each break leads to the single unlock at the end.
    do {
        if (stun_get_method(msg->hdr.type) != STUN_BINDING_METHOD) {
            status = answer_error(sess, msg, STUN_SC_BAD_REQUEST, src_addr, src_addr_len);
            break;
        }
        auto* prio = reinterpret_cast<const stun_uint_attr*>(
            stun_msg_find_attr(msg, STUN_ATTR_PRIORITY, 0));
        auto* nominate = reinterpret_cast<const stun_uint_attr*>(
            stun_msg_find_attr(msg, STUN_ATTR_ICE_NOMINATE_RESULT, 0));
        // A check carries PRIORITY and a nominate request carries its own attribute. A request
        // with neither is dropped without an answer and still returns PJ_SUCCESS.
        if (prio == nullptr && nominate == nullptr) {
            PJ_LOG(4, ice->obj_name, "Received Binding request with no PRIORITY");
            break;
        }
        const bool use_candidate = stun_msg_find_attr(msg, STUN_ATTR_USE_CANDIDATE, 0) != nullptr;
        const stun_attr_hdr* controlling = stun_msg_find_attr(msg, STUN_ATTR_ICE_CONTROLLING, 0);
        const stun_attr_hdr* controlled =
            controlling ? nullptr : stun_msg_find_attr(msg, STUN_ATTR_ICE_CONTROLLED, 0);
        // Before the remote candidates are known, the peer's half of the user name is not known
        // either. The name is taken from the request because ice_get_cred puts rx_uname into
        // responses; ice_sess_create_check_list writes it again later.
        if (ice->rcand_cnt == 0) {
            auto* user = reinterpret_cast<const stun_string_attr*>(
                stun_msg_find_attr(msg, STUN_ATTR_USERNAME, 0));
            if (user != nullptr)
                std::snprintf(ice->rx_uname, sizeof ice->rx_uname, "%.*s",
                              static_cast<int>(user->value.slen), user->value.ptr);
        }
        // Both agents claim to be controlling, and the larger tie-breaker keeps the role. With
        // ours 9 and theirs 5 the peer gets a conflict error and has to switch; with ours 5 and
        // theirs 9 we switch and answer normally. On a tie we keep the role.
        if (controlling != nullptr && ice->role == ICE_ROLE_CONTROLLING) {
            if (ice->tie_breaker >= uint64_value(controlling)) {
                status = answer_error(sess, msg, STUN_SC_ROLE_CONFLICT, src_addr, src_addr_len);
                break;
            }
            PJ_LOG(4, ice->obj_name, "Changing role because of ICE-CONTROLLING attribute");
            ice_sess_change_role(ice, ICE_ROLE_CONTROLLED);
        } else if (controlled != nullptr && ice->role == ICE_ROLE_CONTROLLED) {
            if (ice->tie_breaker < uint64_value(controlled)) {
                status = answer_error(sess, msg, STUN_SC_ROLE_CONFLICT, src_addr, src_addr_len);
                break;
            }
            PJ_LOG(4, ice->obj_name, "Changing role because of ICE-CONTROLLED attribute");
            ice_sess_change_role(ice, ICE_ROLE_CONTROLLING);
        }
        stun_tx_data* tdata = nullptr;
        status = stun_session_create_res(sess, msg, 0, nullptr, &tdata);
        if (status != PJ_SUCCESS) break;
        // Tells the peer which source address its request arrived from; the peer's take_success
        // builds its valid pair from this.
        stun_msg_add_sockaddr_attr(tdata->pool, tdata->msg, STUN_ATTR_XOR_MAPPED_ADDR, PJ_TRUE,
                                   src_addr, src_addr_len);
        if (nominate != nullptr && ice->role == ICE_ROLE_CONTROLLING) {
            // No pair has been validated here yet, so the nomination cannot be confirmed. The
            // response was built but will not be sent, so it has to be destroyed by hand.
            if (ice->valid_list.count == 0) {
                stun_msg_destroy_tdata(sess, tdata);
                break;
            }
            stun_msg_add_uint_attr(tdata->pool, tdata->msg, STUN_ATTR_ICE_NOMINATE_RESULT,
                                   nominate->value);
            status = send_response(sess, tdata, src_addr, src_addr_len);
            // The controlling agent reports here, on receiving the request, and its peer on
            // receiving the answer. Any value other than 1 is reported as a failure.
            report_nomination(ice, nominate->value == 1 ? PJ_SUCCESS : PJNATH_EICEFAILED);
            break;
        }
        // The answer goes out before the triggered check, so the peer's check does not wait for
        // ours.
        status = send_response(sess, tdata, src_addr, src_addr_len);
        // A nominate request that reaches a controlled agent gets the plain answer above and
        // triggers no check.
        if (prio == nullptr) break;
        ice_rx_check rc{};
        rc.comp_id = comp->comp_id;
        // The copy is bounded by the destination, so a longer source address cannot write past it.
        std::memcpy(&rc.src_addr, src_addr,
                    src_addr_len < sizeof rc.src_addr ? src_addr_len : sizeof rc.src_addr);
        rc.src_addr_len = src_addr_len;
        rc.use_candidate = use_candidate;
        rc.priority = prio->value;
        if (controlling != nullptr) {
            rc.role_attr = STUN_ATTR_ICE_CONTROLLING;
            rc.peer_tie_breaker = uint64_value(controlling);
        } else if (controlled != nullptr) {
            rc.role_attr = STUN_ATTR_ICE_CONTROLLED;
            rc.peer_tie_breaker = uint64_value(controlled);
        }
        // With remote candidates known, the request can be matched to a pair right away. Before
        // that it is queued, and ice_sess_start_check replays the queue; the peer already has its
        // answer either way.
        if (ice->rcand_cnt > 0) {
            ice_handle_incoming_check(ice, &rc);
        } else if (ice->early_count < ICE_MAX_EARLY_CHECKS) {
            PJ_LOG(4, ice->obj_name, "Received an early check for comp %d", rc.comp_id);
            // rc lives on the stack, so the queued copy comes from the session pool and lasts as
            // long as the session.
            auto* early = pj_pool_zalloc_t<ice_rx_check>(ice->pool);
            if (early != nullptr) {
                *early = rc;
                pj_list_push_back(&ice->early_check, early);
                ++ice->early_count;
            }
        } else {
            PJ_LOG(4, ice->obj_name, "Early check for comp %d answered, not kept (%u held)",
                   rc.comp_id, ice->early_count);
        }
    } while (false);
    pj_mutex_unlock(ice->mutex);
    return status;
}

// Passes a packet from a component's STUN session to the application with the component id added.
// on_tx_pkt must be set, as it is called without a null test.
pj_status_t on_stun_send(stun_session* sess, const void* pkt, pj_size_t size, const void* dst,
                         unsigned dst_len, void*) {
    auto* comp = static_cast<ice_sess_comp*>(stun_session_get_user_data(sess));
    if (comp == nullptr) return PJ_EINVAL;
    return comp->ice->cb.on_tx_pkt(comp->ice, comp->comp_id, pkt, size, dst, dst_len);
}

}  // namespace

// Connects the STUN sessions to the handlers above, which are private to this file.
// ice_sess_create calls it once and uses the result for each component.
void ice_install_stun_handlers(stun_session_cb* cb) {
    cb->on_send_msg = &on_stun_send;
    cb->on_rx_request = &on_check_request;
    cb->on_request_complete = &on_check_result;
    cb->on_rx_indication = nullptr;
}

// Sends one check and marks it In Progress. The pacing timer, triggered checks and the
// role-conflict retry all come through here, with the session mutex held. If the request cannot be
// created, the check keeps its old state.
pj_status_t ice_perform_check(ice_sess* ice, ice_sess_checklist* clist, unsigned index) {
    ice_sess_check* check = &clist->checks[index];
    const unsigned comp_id = check->lcand->comp_id;
    stun_session* sess = ice->comp[comp_id - 1].stun_sess;
    stun_tx_data* tdata = nullptr;
    pj_status_t status =
        stun_session_create_req(sess, STUN_BINDING_REQUEST, STUN_MAGIC, nullptr, &tdata);
    if (status != PJ_SUCCESS) {
        stun_log_err(ice->obj_name, "Error creating STUN request", status);
        return status;
    }
    auto* rd = pj_pool_zalloc_t<ice_req_data>(tdata->pool);
    *rd = ice_req_data{ice, kClistRequest, index};
    tdata->user_data = rd;
    // This is not the local candidate's own priority but the one it would have as peer-reflexive.
    // If the peer does not know our address, it stores this value as the new candidate's priority.
    stun_msg_add_uint_attr(tdata->pool, tdata->msg, STUN_ATTR_PRIORITY,
                           ice_calc_cand_prio(ice, ICE_CAND_TYPE_PRFLX, kLocalPref, comp_id));
    // The low word comes first in this initializer. The peer joins both halves again with
    // uint64_value to compare tie-breakers.
    const pj_timestamp tie{static_cast<pj_uint32_t>(ice->tie_breaker),
                           static_cast<pj_uint32_t>(ice->tie_breaker >> 32)};
    // The controlling agent nominates with every check it sends, so the first success in a
    // component already settles it. There is no second, separate nominating check.
    if (ice->role == ICE_ROLE_CONTROLLING) {
        stun_msg_add_empty_attr(tdata->pool, tdata->msg, STUN_ATTR_USE_CANDIDATE);
        check->nominated = PJ_TRUE;
        stun_msg_add_uint64_attr(tdata->pool, tdata->msg, STUN_ATTR_ICE_CONTROLLING, &tie);
    } else {
        stun_msg_add_uint64_attr(tdata->pool, tdata->msg, STUN_ATTR_ICE_CONTROLLED, &tie);
    }
    // In Progress before the send: an answer may come back from inside it.
    check->tdata = tdata;
    ice_check_set_state(ice, check, ICE_CHECK_IN_PROGRESS, PJ_SUCCESS);
    status = stun_session_send_msg(sess, PJ_FALSE, &check->rcand->addr, sizeof check->rcand->addr,
                                   tdata, ICE_CHECK_BUDGET_MSEC, nullptr);
    if (status != PJ_SUCCESS) {
        // Compared first, because an answer handled inside the send may already have cleared the
        // pointer or replaced it with a newer request.
        if (check->tdata == tdata) check->tdata = nullptr;
        stun_log_err(ice->obj_name, "Error sending STUN request", status);
    }
    return status;
}

// Performs the triggered check for a request from the peer: find or create the remote candidate,
// choose a local one, then start, repeat or re-evaluate their check. It needs the session mutex
// and is called for fresh requests as well as early ones.
void ice_handle_incoming_check(ice_sess* ice, const ice_rx_check* rc) {
    ice_sess_cand* rcand = nullptr;
    for (unsigned i = 0; i < ice->rcand_cnt && rcand == nullptr; ++i)
        if (ice_same_addr(ice->rcand[i].addr, rc->src_addr)) rcand = &ice->rcand[i];
    // The request came from an address the peer did not signal, typically that of a NAT, so it
    // becomes a peer-reflexive remote candidate. If the table is full, the request triggers
    // nothing.
    if (rcand == nullptr) {
        if (ice->rcand_cnt >= ICE_MAX_CAND) {
            PJ_LOG(4, ice->obj_name, "No room for a remote candidate from the request: %s:%d",
                   pj_inet_ntoa(rc->src_addr.sin_addr), ntohs(rc->src_addr.sin_port));
            return;
        }
        rcand = &ice->rcand[ice->rcand_cnt++];
        std::memset(rcand, 0, sizeof *rcand);
        rcand->comp_id = rc->comp_id;
        rcand->type = ICE_CAND_TYPE_PRFLX;
        rcand->prio = rc->priority;
        rcand->addr = rc->src_addr;
        // The peer's real base address cannot be seen from here, so the observed address stands in
        // for it.
        rcand->base_addr = rc->src_addr;
        // The counter gives each such candidate its own foundation, starting with "f00000001".
        std::snprintf(rcand->foundation, sizeof rcand->foundation, "f%08x", g_prflx_counter.fetch_add(1) + 1);
        PJ_LOG(4, ice->obj_name, "Added new remote candidate from the request: %s:%d",
               pj_inet_ntoa(rc->src_addr.sin_addr), ntohs(rc->src_addr.sin_port));
    }
    ice_sess_checklist* clist = &ice->clist;
    ice_sess_cand* lcand = nullptr;
    // The first check of the component supplies the local candidate. The list was sorted by
    // priority when it was created, so this is the component's best pair at that time.
    for (unsigned i = 0; i < clist->count && lcand == nullptr; ++i)
        if (clist->checks[i].lcand->comp_id == rc->comp_id) lcand = clist->checks[i].lcand;
    if (lcand == nullptr) {
        PJ_LOG(4, ice->obj_name, "Received Binding request but no local candidate is found!");
        return;
    }
    // The value clist->count stands for "not found"; it is also the index a new check gets.
    unsigned index = clist->count;
    for (unsigned i = 0; i < clist->count && index == clist->count; ++i)
        if (clist->checks[i].lcand == lcand && clist->checks[i].rcand == rcand) index = i;
    if (index == clist->count) {
        if (clist->count >= ICE_MAX_CHECKS) {
            PJ_LOG(4, ice->obj_name,
                   "Error: unable to perform triggered check: TOO MANY CHECKS IN CHECKLIST!");
            return;
        }
        // Appended without sorting, although its priority may be high: moving entries would break
        // the indexes held by requests in flight and the valid_check pointers.
        ice_sess_check* c = &clist->checks[clist->count++];
        std::memset(c, 0, sizeof *c);
        c->lcand = lcand;
        c->rcand = rcand;
        c->prio = ice_calc_pair_prio(ice, lcand, rcand);
        c->state = ICE_CHECK_WAITING;
        c->nominated = rc->use_candidate;
        PJ_LOG(4, ice->obj_name, "New triggered check added: %d", index);
        // Sent at once instead of being left to the pacing timer, which may already have stopped.
        ice_perform_check(ice, clist, index);
        return;
    }
    ice_sess_check* c = &clist->checks[index];
    // The flag is only ever raised here. A later request without USE-CANDIDATE does not take a
    // nomination back.
    if (rc->use_candidate) c->nominated = PJ_TRUE;
    switch (c->state) {
        case ICE_CHECK_FROZEN:
        case ICE_CHECK_WAITING:
            PJ_LOG(4, ice->obj_name, "Performing triggered check for check %d", index);
            ice_perform_check(ice, clist, index);
            break;
        // A second request for the same pair would be wasted, so the pending one is sent again. If
        // the nominated flag was just raised, take_success picks it up when the answer arrives.
        case ICE_CHECK_IN_PROGRESS:
            PJ_LOG(4, ice->obj_name,
                   "Triggered check for check %d not performed because it's in progress. "
                   "Retransmitting",
                   index);
            if (c->tdata != nullptr)
                stun_session_retransmit_req(ice->comp[rc->comp_id - 1].stun_sess, c->tdata);
            break;
        // The path is already proven, so a late USE-CANDIDATE only has to mark it. Valid pairs are
        // matched by remote candidate alone, because their local one may be peer-reflexive and
        // differ from the check's.
        case ICE_CHECK_SUCCEEDED:
            if (rc->use_candidate)
                for (unsigned i = 0; i < ice->valid_list.count; ++i)
                    if (ice->valid_list.checks[i].rcand == c->rcand)
                        ice->valid_list.checks[i].nominated = PJ_TRUE;
            PJ_LOG(4, ice->obj_name,
                   "Triggered check for check %d not performed because it's completed", index);
            // Evaluates the old success again with the new flag. This is how a controlled agent
            // that was waiting for nomination gets to complete.
            on_check_complete(ice, c);
            break;
        default:
            break;
    }
}
