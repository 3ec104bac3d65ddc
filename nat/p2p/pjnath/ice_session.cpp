/*
 * Holds the life cycle of an ICE session: creation with one STUN session per component, gathering
 * local candidates, pairing them with the peer's into a sorted and pruned check list, and running
 * that list by timer. The expected order is create, add candidates, create the check list, start
 * the checks, then send data once a component has a nominated pair. Incoming packets go to the
 * component's STUN session, whose handlers in ice_checks.cpp update the same lists. One recursive
 * mutex per session guards all of this state and is also handed to the STUN sessions. Application
 * callbacks therefore run with it held.
 */
#include "nat/p2p/pjnath/ice_session.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "nat/p2p/pjnath/nat_errno.h"
#include "nat/p2p/pjnath/stun_session.h"
#include "pj/log.h"
#include "pj/os.h"
#include "pj/pool.h"
#include "pj/rand.h"
#include "pj/sock.h"
#include "pj/status.h"
#include "pj/string.h"

namespace {

// Indexed by candidate type, as are kDefaultPrefs and kCandLetters, so the three must keep the
// same order as the type constants.
constexpr const char* kCandTypeNames[] = {"Host", "Server Reflexive", "Peer Reflexive", "Relayed"};
constexpr const char* kRoleNames[] = {"Unknown", "Controlled", "Controlling"};
constexpr const char* kCheckStateNames[] = {"Frozen", "Waiting", "In Progress", "Succeeded",
                                            "Failed"};
constexpr const char* kClistStateNames[] = {"Idle", "Running", "Completed"};
// Type preferences copied into each new session; ice_calc_cand_prio puts them in the top byte.
// Host candidates rank first with 126 and relayed ones last with 0.
constexpr pj_uint8_t kDefaultPrefs[4] = {126, 100, 110, 0};
constexpr char kCandLetters[] = {'H', 'S', 'P', 'R'};

// Only feeds the default object names in the log, so sessions can be told apart; the first one
// gets 1.
std::atomic<unsigned> g_ice_counter{0};

// Types outside 0 to 3 give 'U' instead of reading past the table.
char cand_letter(int type) {
    return type >= 0 && type <= 3 ? kCandLetters[type] : 'U';
}

// Holds the session mutex for a scope, so early returns release it. Nesting is fine because the
// mutex is recursive. The mutex must outlive the guard, which is why ice_sess_destroy locks and
// unlocks by hand.
class IceLock {
public:
    explicit IceLock(ice_sess* ice) : m_mutex(ice->mutex) { pj_mutex_lock(m_mutex); }
    ~IceLock() { pj_mutex_unlock(m_mutex); }
    IceLock(const IceLock&) = delete;
    IceLock& operator=(const IceLock&) = delete;

private:
    pj_mutex_t* m_mutex;
};

// Writes eight hex digits from one pj_rand value; the buffer needs nine bytes to hold them all.
void random_text(char* buf, std::size_t size) {
    std::snprintf(buf, size, "%08x", static_cast<unsigned>(pj_rand()));
}

// An unchanged state returns early, so the pacing timer can call this every round without filling
// the log.
void clist_set_state(ice_sess* ice, int state) {
    if (ice->clist.state == state) return;
    PJ_LOG(4, ice->obj_name, "Checklist: state changed from %s to %s",
           kClistStateNames[ice->clist.state], kClistStateNames[state]);
    ice->clist.state = state;
}

void dump_check_list(ice_sess* ice) {
    // Checked first, so the text of each pair is not formatted when nobody will see it.
    if (pj_log_get_level() < 4) return;
    PJ_LOG(4, ice->obj_name, "Checklist created:");
    for (unsigned i = 0; i < ice->clist.count; ++i) {
        char text[160];
        ice_check_text(ice, &ice->clist.checks[i], text, sizeof text);
        PJ_LOG(4, ice->obj_name, " %s (%s, state=%s)", text,
               ice->clist.checks[i].nominated ? "nominated" : "not nominated",
               kCheckStateNames[ice->clist.checks[i].state]);
    }
}

// Closes the gap by moving later entries down, which keeps the priority order. With four checks,
// removing index 1 moves 2 to 1 and 3 to 2 and leaves three. The index must be below count, and
// the caller has to look at the same index again.
void remove_check(ice_sess_checklist* clist, unsigned index) {
    for (unsigned k = index; k + 1 < clist->count; ++k) clist->checks[k] = clist->checks[k + 1];
    --clist->count;
}

// Expects a list sorted by falling priority. It first replaces server-reflexive local candidates
// by their host base, then removes pairs that have become equal.
pj_status_t prune_checks(ice_sess* ice) {
    ice_sess_checklist* clist = &ice->clist;
    for (unsigned i = 0; i < clist->count; ++i) {
        ice_sess_cand* lcand = clist->checks[i].lcand;
        // A packet for a server-reflexive candidate is really sent from its host socket, so its
        // check is the same as the host's. Other types stay as they are.
        if (lcand->type != ICE_CAND_TYPE_SRFLX) continue;
        ice_sess_cand* host = nullptr;
        for (unsigned j = 0; j < ice->lcand_cnt && host == nullptr; ++j)
            if (ice->lcand[j].type == ICE_CAND_TYPE_HOST &&
                ice_same_addr(ice->lcand[j].addr, lcand->base_addr))
                host = &ice->lcand[j];
        // Each server-reflexive candidate that is paired needs a host candidate at its base
        // address. Without one, creating the check list fails as a whole.
        if (host == nullptr) {
            PJ_LOG(4, ice->obj_name, "Base candidate %s:%d not found for srflx candidate %d",
                   pj_inet_ntoa(lcand->base_addr.sin_addr), ntohs(lcand->base_addr.sin_port),
                   static_cast<int>(lcand - ice->lcand));
            return PJNATH_EICENOHOSTCAND;
        }
        // Only the candidate changes; the pair keeps the priority it was sorted by.
        clist->checks[i].lcand = host;
    }
    // Each check is compared with those after it and the later one is removed, so the pair with
    // the higher priority survives.
    for (unsigned i = 0; i < clist->count; ++i) {
        const ice_sess_check& keep = clist->checks[i];
        // j moves on only if nothing was removed, because a removal puts the next check into the
        // same slot.
        for (unsigned j = i + 1; j < clist->count;) {
            const ice_sess_check& other = clist->checks[j];
            const char* reason = nullptr;
            if (other.lcand == keep.lcand && other.rcand == keep.rcand)
                reason = "duplicate found";
            else if (other.rcand == keep.rcand &&
                     ice_same_addr(other.lcand->base_addr, keep.lcand->base_addr))
                reason = "equal base";
            if (reason == nullptr) {
                ++j;
                continue;
            }
            char text[160];
            // The text is made before the removal, since other refers to the slot that
            // remove_check overwrites.
            ice_check_text(ice, &other, text, sizeof text);
            PJ_LOG(4, ice->obj_name, "Check %s pruned (%s)", text, reason);
            remove_check(clist, j);
        }
    }
    return PJ_SUCCESS;
}

void timeout_timer_cb(pj_timer_heap_t*, pj_timer_entry* entry) {
    auto* ice = static_cast<ice_sess*>(entry->user_data);
    IceLock lock(ice);
    // The timer may have been stopped or scheduled again while this callback waited for the mutex.
    // An id of 0 means stopped and a running entry means scheduled again; in both cases this call
    // is out of date.
    if (entry->id == 0 || pj_timer_entry_running(entry)) return;
    entry->id = 0;
    PJ_LOG(3, ice->obj_name, "ICE check timeout...!");
    if (ice->cb.on_ice_complete != nullptr) ice->cb.on_ice_complete(ice, PJ_ETIMEDOUT);
}

// One round of checks: all Waiting ones, or a single Frozen one if none is Waiting. It runs from
// the timer heap, and ice_sess_start_check calls it directly for the first round.
void pacing_timer_cb(pj_timer_heap_t*, pj_timer_entry* entry) {
    auto* ice = static_cast<ice_sess*>(entry->user_data);
    IceLock lock(ice);
    if (entry->id == 0 || pj_timer_entry_running(entry)) return;
    entry->id = 0;
    clist_set_state(ice, ICE_CLIST_RUNNING);
    ice_sess_checklist* clist = &ice->clist;
    unsigned performed = 0;
    for (unsigned i = 0; i < clist->count; ++i) {
        if (clist->checks[i].state != ICE_CHECK_WAITING) continue;
        if (ice_perform_check(ice, clist, i) != PJ_SUCCESS) return;
        ++performed;
    }
    // Frozen checks are released one per round, and only when nothing better is left, because a
    // success elsewhere may still move them to Waiting.
    if (performed == 0) {
        for (unsigned i = 0; i < clist->count; ++i) {
            if (clist->checks[i].state != ICE_CHECK_FROZEN) continue;
            if (ice_perform_check(ice, clist, i) != PJ_SUCCESS) return;
            ++performed;
            break;
        }
    }
    // Another round follows in 1 msec as long as this one sent something. With one Waiting and two
    // Frozen checks, and no other state changes, three rounds send one each and the fourth finds
    // nothing and leaves the timer off. Later triggered checks do not need it.
    if (performed > 0) {
        entry->id = 1;
        pj_time_val delay{0, 1};
        pj_timer_heap_schedule(ice->stun_cfg.timer_heap, entry, &delay);
    }
}

// Clearing the id matters as much as the cancel: a callback that has already left the heap and
// waits for the mutex will see 0 and return. Callers hold the mutex.
void ice_stop_timer(ice_sess* ice, pj_timer_entry* entry) {
    pj_timer_heap_cancel(ice->stun_cfg.timer_heap, entry);
    entry->id = 0;
}

// The dynamic credential of the components' STUN sessions.
pj_status_t ice_get_auth(void*, pj_pool_t*, pj_str_t* realm, pj_str_t* nonce) {
    *realm = pj_str_t{nullptr, 0};
    *nonce = pj_str_t{nullptr, 0};
    // Realm and nonce are left empty because ICE uses STUN short-term credentials, which have
    // neither.
    return PJ_SUCCESS;
}

// Supplies the credentials for a message about to be sent. The strings point into the session's
// own buffers and are not copied.
pj_status_t ice_get_cred(const stun_message* msg, void* user_data, pj_pool_t*, pj_str_t* realm,
                         pj_str_t* username, pj_str_t* nonce, int* data_type, pj_str_t* data) {
    auto* comp = static_cast<ice_sess_comp*>(user_data);
    ice_sess* ice = comp->ice;
    *realm = pj_str_t{nullptr, 0};
    *nonce = pj_str_t{nullptr, 0};
    *data_type = 0;
    // The names can mislead: tx_pass is our own password and rx_pass is the peer's. A message is
    // keyed with the password of the agent that receives the request, so responses use ours and
    // requests use the peer's.
    if (stun_is_response(msg->hdr.type)) {
        *username = pj_str(ice->rx_uname);
        *data = pj_str(ice->tx_pass);
    } else {
        *username = pj_str(ice->tx_uname);
        *data = pj_str(ice->rx_pass);
    }
    return PJ_SUCCESS;
}

// The counterpart of ice_get_cred for received messages: it checks the user name and returns the
// password to verify with. A name that does not fit gives a 401 status.
pj_status_t ice_get_password(const stun_message* msg, void* user_data, const pj_str_t*,
                             const pj_str_t* username, pj_pool_t*, int* data_type,
                             pj_str_t* data) {
    auto* comp = static_cast<ice_sess_comp*>(user_data);
    ice_sess* ice = comp->ice;
    *data_type = 0;
    if (stun_is_response(msg->hdr.type)) {
        // A response belongs to a request of ours, so it must carry the exact name we sent, and
        // the peer's password applies.
        if (pj_strcmp2(username, ice->tx_uname) != 0) return pj_status_from_stun_code(401);
        *data = pj_str(ice->rx_pass);
        return PJ_SUCCESS;
    }
    // A request's name has the form "ours:peer". The string is counted, not terminated, hence
    // memchr with its length.
    const char* colon = static_cast<const char*>(
        std::memchr(username->ptr, ':', static_cast<std::size_t>(username->slen)));
    if (colon == nullptr) return pj_status_from_stun_code(401);
    const std::size_t left = static_cast<std::size_t>(colon - username->ptr);
    // Lengths are compared first, so a mere prefix of our fragment does not match and memcmp stays
    // within both strings. The part after the colon is not checked, which lets early requests in
    // before the peer's fragment is known.
    if (left != std::strlen(ice->tx_ufrag) || std::memcmp(username->ptr, ice->tx_ufrag, left) != 0)
        return pj_status_from_stun_code(401);
    *data = pj_str(ice->tx_pass);
    return PJ_SUCCESS;
}

}  // namespace

// Combines both candidate priorities as ICE defines it: the smaller in the upper 32 bits, twice
// the larger below, plus 1 if the controlling agent's is larger.
pj_uint64_t ice_calc_pair_prio(const ice_sess* ice, const ice_sess_cand* lcand,
                               const ice_sess_cand* rcand) {
    // o is the controlling agent's priority and a the controlled agent's, so both sides compute
    // the same number. With o 5 and a 3 the result is 3 * 2^32 + 11; with the values swapped it
    // ends in 10.
    const pj_uint32_t o = ice->role == ICE_ROLE_CONTROLLING ? lcand->prio : rcand->prio;
    const pj_uint32_t a = ice->role == ICE_ROLE_CONTROLLING ? rcand->prio : lcand->prio;
    const pj_uint64_t hi = o < a ? o : a;
    // The doubling is done in 32 bits, so it is exact for priorities below 2^31. Type preferences
    // up to 127 stay within that.
    const pj_uint32_t lo = static_cast<pj_uint32_t>((o > a ? o : a) << 1) + (o > a ? 1 : 0);
    return (hi << 32) | lo;
}

// Selection sort by falling priority; counts of 0 and 1 do nothing. Whole entries are swapped, so
// pointers and indexes into the array do not follow their check. Sort the check list only before
// requests refer to it.
void ice_sort_checks(ice_sess_check* checks, unsigned count) {
    for (unsigned i = 0; i + 1 < count; ++i) {
        unsigned best = i;
        for (unsigned j = i + 1; j < count; ++j)
            if (checks[j].prio > checks[best].prio) best = j;
        if (best != i) {
            ice_sess_check tmp = checks[i];
            checks[i] = checks[best];
            checks[best] = tmp;
        }
    }
}

// Compares address and port in network byte order. The address family is not looked at, so both
// sides must be IPv4.
bool ice_same_addr(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

const char* ice_get_cand_type_name(int type) {
    return type >= 0 && type <= 3 ? kCandTypeNames[type] : "???";
}

const char* ice_get_role_name(int role) {
    return role >= 0 && role <= 2 ? kRoleNames[role] : "???";
}

// The range-checked way to a state name. ice_check_set_state and dump_check_list index the table
// directly, so they need a state from 0 to 4.
const char* ice_get_check_state_name(int state) {
    return state >= 0 && state <= 4 ? kCheckStateNames[state] : "???";
}

// The type letter plus the base address in hex: type 0 with address bytes 1, 2, 3, 4 gives
// "H1020304". The port is left out, so candidates of one type on one interface share a foundation
// and can unfreeze each other.
void ice_calc_foundation(char* buf, std::size_t size, int type, const sockaddr_in* base) {
    std::snprintf(buf, size, "%c%x", cand_letter(type),
                  static_cast<unsigned>(ntohl(base->sin_addr.s_addr)));
}

// Type preference in the top byte, local preference in the middle two, 256 minus the component id
// in the last. A host candidate with 65535 in component 1 gets 2130706431 under the default
// preferences, and component 2 gets one less.
pj_uint32_t ice_calc_cand_prio(const ice_sess* ice, int type, pj_uint32_t local_pref,
                               unsigned comp_id) {
    const pj_uint32_t pref = type >= 0 && type <= 3 ? ice->prefs[type] : 0;
    return (pref << 24) + ((local_pref & 0xFFFF) << 8) + ((256 - comp_id) & 0xFF);
}

void ice_check_text(const ice_sess* ice, const ice_sess_check* check, char* buf, std::size_t size) {
    const ice_sess_cand* l = check->lcand;
    const ice_sess_cand* r = check->rcand;
    // The index is the distance from the start of the check list, so the number makes sense only
    // for checks stored there.
    const int index = static_cast<int>(check - ice->clist.checks);
    if (l->addr.sin_family != AF_INET) {
        std::snprintf(buf, size, "IPv6->IPv6");
        return;
    }
    // Each address is copied at once because pj_inet_ntoa can reuse its result buffer on the next
    // call. Sixteen bytes hold the longest dotted IPv4 text with its terminator.
    char la[16], lb[16], ra[16], rb[16];
    std::snprintf(la, sizeof la, "%s", pj_inet_ntoa(l->addr.sin_addr));
    std::snprintf(lb, sizeof lb, "%s", pj_inet_ntoa(l->base_addr.sin_addr));
    std::snprintf(ra, sizeof ra, "%s", pj_inet_ntoa(r->addr.sin_addr));
    std::snprintf(rb, sizeof rb, "%s", pj_inet_ntoa(r->base_addr.sin_addr));
    std::snprintf(buf, size, "%d: [%u] %s%c(base:%s):%d-->%s%c(base:%s):%d", index, l->comp_id, la,
                  cand_letter(l->type), lb, ntohs(l->addr.sin_port), ra, cand_letter(r->type), rb,
                  ntohs(r->addr.sin_port));
}

// Stores the state without judging the transition or its effects; on_check_complete does that. The
// log line comes first because it needs the old state.
void ice_check_set_state(ice_sess* ice, ice_sess_check* check, int state, pj_status_t err) {
    if (pj_log_get_level() >= 4) {
        char text[160];
        ice_check_text(ice, check, text, sizeof text);
        PJ_LOG(4, ice->obj_name, "Check %s: state changed from %s to %s", text,
               kCheckStateNames[check->state], kCheckStateNames[state]);
    }
    check->state = state;
    check->err_code = err;
}

pj_status_t ice_sess_create(stun_config* cfg, const char* name, int role, unsigned comp_cnt,
                            const ice_sess_cb* cb, const char* local_ufrag,
                            const char* local_passwd, ice_sess** out) {
    // The component count must fit the fixed comp array. out is written only on success.
    if (cfg == nullptr || cb == nullptr || out == nullptr || comp_cnt == 0 ||
        comp_cnt > ICE_MAX_COMP)
        return PJ_EINVAL;
    pj_pool_t* pool = pj_pool_create(cfg->pf, "icep%p", 4000, 4000);
    if (pool == nullptr) return PJ_ENOMEM;
    // The session lives inside its own pool, so releasing the pool frees it too. Zeroed memory
    // gives empty lists and null STUN sessions to start with.
    auto* ice = pj_pool_zalloc_t<ice_sess>(pool);
    if (ice == nullptr) {
        pj_pool_release(pool);
        return PJ_ENOMEM;
    }
    ice->pool = pool;
    ice->role = role;
    // Two draws fill the 64 bits. Each goes through an unsigned 32-bit type first, or a negative
    // value in the low half would set all the upper bits.
    ice->tie_breaker = (static_cast<pj_uint64_t>(static_cast<pj_uint32_t>(pj_rand())) << 32) |
                       static_cast<pj_uint32_t>(pj_rand());
    std::memcpy(ice->prefs, kDefaultPrefs, sizeof ice->prefs);
    // Callbacks and configuration are copied, so the caller's structures need not outlive this
    // call.
    ice->cb = *cb;
    ice->stun_cfg = *cfg;
    ice->comp_cnt = comp_cnt;
    std::snprintf(ice->obj_name, sizeof ice->obj_name, name ? name : "ice%p",
                  reinterpret_cast<void*>(static_cast<std::uintptr_t>(++g_ice_counter)));
    pj_list_init(&ice->early_check);
    // Both timers start with id 0, meaning inactive. They are set up before anything that can fail
    // into ice_sess_destroy, which cancels them.
    pj_timer_entry_init(&ice->timeout_timer, 0, ice, &timeout_timer_cb);
    pj_timer_entry_init(&ice->clist.timer, 0, ice, &pacing_timer_cb);
    if (local_ufrag != nullptr)
        std::snprintf(ice->tx_ufrag, sizeof ice->tx_ufrag, "%s", local_ufrag);
    else
        random_text(ice->tx_ufrag, sizeof ice->tx_ufrag);
    if (local_passwd != nullptr)
        std::snprintf(ice->tx_pass, sizeof ice->tx_pass, "%s", local_passwd);
    else
        random_text(ice->tx_pass, sizeof ice->tx_pass);
    // The peer's fragment is not known yet, so the name ends at the colon. An early request or the
    // creation of the check list completes it.
    std::snprintf(ice->rx_uname, sizeof ice->rx_uname, "%s:", ice->tx_ufrag);

    // Recursive because locked code calls other locking functions, such as ice_sess_add_cand from
    // a check result.
    pj_status_t status = pj_mutex_create_recursive(pool, ice->obj_name, &ice->mutex);
    if (status != PJ_SUCCESS) {
        // Only the pool is released here; ice_sess_destroy would lock the mutex that could not be
        // created.
        pj_pool_release(pool);
        return status;
    }
    stun_session_cb stun_cb{};
    ice_install_stun_handlers(&stun_cb);
    for (unsigned i = 0; i < comp_cnt && status == PJ_SUCCESS; ++i) {
        ice_sess_comp* comp = &ice->comp[i];
        comp->ice = ice;
        comp->comp_id = i + 1;
        status = stun_session_create(&ice->stun_cfg, nullptr, &stun_cb, PJ_TRUE, &comp->stun_sess);
        if (status != PJ_SUCCESS) break;
        // The STUN session works under the ICE mutex, so timers, received packets and public calls
        // are serialized by one lock and there is no lock order to get wrong.
        stun_session_set_lock(comp->stun_sess, ice->mutex);
        // The handlers get from the STUN session to the component, and from there to the ICE
        // session, through this pointer.
        stun_session_set_user_data(comp->stun_sess, comp);
        stun_auth_cred cred{};
        // Dynamic, because the peer's fragment and password arrive only with
        // ice_sess_create_check_list, long after the STUN sessions exist.
        cred.type = STUN_AUTH_CRED_DYNAMIC;
        cred.dyn_cred.user_data = comp;
        cred.dyn_cred.get_auth = &ice_get_auth;
        cred.dyn_cred.get_cred = &ice_get_cred;
        cred.dyn_cred.get_password = &ice_get_password;
        stun_session_set_credential(comp->stun_sess, &cred);
    }
    if (status != PJ_SUCCESS) {
        // Works on a half-built session too: components without a STUN session are null and get
        // skipped.
        ice_sess_destroy(ice);
        return status;
    }
    PJ_LOG(4, ice->obj_name, "ICE session created, %s role is %s agent", ice->obj_name,
           kRoleNames[role]);
    *out = ice;
    return PJ_SUCCESS;
}

// Stops the timers first, then the STUN sessions that could still call back, and frees the memory
// last. No other thread may use or wait for the session any more, since its mutex goes with it.
pj_status_t ice_sess_destroy(ice_sess* ice) {
    if (ice == nullptr) return PJ_EINVAL;
    PJ_LOG(4, ice->obj_name, "Destroying ICE session");
    pj_mutex_lock(ice->mutex);
    ice_stop_timer(ice, &ice->timeout_timer);
    ice_stop_timer(ice, &ice->clist.timer);
    for (unsigned i = 0; i < ice->comp_cnt; ++i)
        if (ice->comp[i].stun_sess != nullptr) stun_session_destroy(ice->comp[i].stun_sess);
    pj_mutex_unlock(ice->mutex);
    pj_mutex_destroy(ice->mutex);
    pj_pool_release(ice->pool);
    return PJ_SUCCESS;
}

// Can be called by the application and, with the mutex already held, by the conflict handling. The
// role must be a valid index of kRoleNames.
pj_status_t ice_sess_change_role(ice_sess* ice, int role) {
    if (ice == nullptr) return PJ_EINVAL;
    IceLock lock(ice);
    if (role != ice->role) {
        ice->role = role;
        PJ_LOG(4, ice->obj_name, "%s Role changed to %s", ice->obj_name, kRoleNames[role]);
    }
    return PJ_SUCCESS;
}

pj_status_t ice_sess_set_prefs(ice_sess* ice, const pj_uint8_t prefs[4]) {
    if (ice == nullptr || prefs == nullptr) return PJ_EINVAL;
    IceLock lock(ice);
    // The size is taken from the member because the array parameter is really a pointer. New
    // preferences count for candidates added afterwards; stored priorities are not recomputed.
    std::memcpy(ice->prefs, prefs, sizeof ice->prefs);
    return PJ_SUCCESS;
}

// Adds a local candidate without pairing it; ice_sess_create_check_list pairs those present when
// it runs. Later additions, such as peer-reflexive ones, appear only in the valid list.
pj_status_t ice_sess_add_cand(ice_sess* ice, unsigned comp_id, int type, pj_uint32_t local_pref,
                              const char* foundation, const sockaddr_in* addr,
                              const sockaddr_in* base_addr, const sockaddr_in* rel_addr, int,
                              unsigned* cand_id) {
    if (ice == nullptr || comp_id == 0 || foundation == nullptr || addr == nullptr ||
        base_addr == nullptr)
        return PJ_EINVAL;
    IceLock lock(ice);
    // Tested under the lock because ice_sess_create_check_list can lower the component count.
    if (comp_id > ice->comp_cnt) return PJ_EINVAL;
    if (ice->lcand_cnt >= ICE_MAX_CAND) return PJ_ETOOMANY;
    ice_sess_cand* c = &ice->lcand[ice->lcand_cnt];
    std::memset(c, 0, sizeof *c);
    c->comp_id = comp_id;
    c->type = type;
    std::snprintf(c->foundation, sizeof c->foundation, "%s", foundation);
    c->prio = ice_calc_cand_prio(ice, type, local_pref, comp_id);
    c->addr = *addr;
    c->base_addr = *base_addr;
    if (rel_addr != nullptr) c->rel_addr = *rel_addr;
    if (pj_log_get_level() >= 4) {
        char a[16], b[16];
        std::snprintf(a, sizeof a, "%s", pj_inet_ntoa(addr->sin_addr));
        std::snprintf(b, sizeof b, "%s", pj_inet_ntoa(base_addr->sin_addr));
        PJ_LOG(4, ice->obj_name,
               "Candidate %d added: comp_id=%d, type=%s, foundation=%.*s, addr=%s:%d, base=%s:%d, "
               "prio=0x%x (%u)",
               ice->lcand_cnt, comp_id, ice_get_cand_type_name(type),
               static_cast<int>(std::strlen(c->foundation)), c->foundation, a,
               ntohs(addr->sin_port), b, ntohs(base_addr->sin_port), c->prio, c->prio);
    }
    // The id is the candidate's index in the lcand array. Entries are not moved, so ids and
    // pointers stay valid.
    if (cand_id != nullptr) *cand_id = ice->lcand_cnt;
    ++ice->lcand_cnt;
    return PJ_SUCCESS;
}

pj_status_t ice_sess_find_default_cand(ice_sess* ice, unsigned comp_id, int* cand_id) {
    if (ice == nullptr || cand_id == nullptr || comp_id == 0) return PJ_EINVAL;
    IceLock lock(ice);
    // A validated pair beats any guess by type. The valid list is sorted by priority, so the first
    // match is the component's best.
    for (unsigned i = 0; i < ice->valid_list.count; ++i) {
        const ice_sess_check& c = ice->valid_list.checks[i];
        if (c.lcand->comp_id == comp_id) {
            *cand_id = static_cast<int>(c.lcand - ice->lcand);
            return PJ_SUCCESS;
        }
    }
    // Without a valid pair the order is relayed, then either reflexive kind, then host. The -1
    // fills the second place and matches no type.
    const int order[][2] = {{ICE_CAND_TYPE_RELAYED, -1},
                            {ICE_CAND_TYPE_SRFLX, ICE_CAND_TYPE_PRFLX},
                            {ICE_CAND_TYPE_HOST, -1}};
    for (const auto& types : order)
        for (unsigned i = 0; i < ice->lcand_cnt; ++i)
            if (ice->lcand[i].comp_id == comp_id &&
                (ice->lcand[i].type == types[0] || ice->lcand[i].type == types[1])) {
                *cand_id = static_cast<int>(i);
                return PJ_SUCCESS;
            }
    return PJ_EBUG;
}

// Takes the peer's credentials and candidates and builds the check list: pair, sort, prune. The
// local candidates must have been added before.
pj_status_t ice_sess_create_check_list(ice_sess* ice, const char* rem_ufrag, const char* rem_passwd,
                                       unsigned rcand_cnt, const ice_sess_cand rcand[]) {
    if (ice == nullptr || rem_ufrag == nullptr || rem_passwd == nullptr ||
        (rcand_cnt > 0 && rcand == nullptr))
        return PJ_EINVAL;
    IceLock lock(ice);
    if (rcand_cnt + ice->rcand_cnt > ICE_MAX_CAND) return PJ_ETOOMANY;
    std::snprintf(ice->rx_ufrag, sizeof ice->rx_ufrag, "%s", rem_ufrag);
    std::snprintf(ice->rx_pass, sizeof ice->rx_pass, "%s", rem_passwd);
    // A request is named receiver first, then sender. With our fragment "aa" and the peer's "bb",
    // our requests carry "bb:aa" and the peer's carry "aa:bb".
    std::snprintf(ice->tx_uname, sizeof ice->tx_uname, "%s:%s", rem_ufrag, ice->tx_ufrag);
    std::snprintf(ice->rx_uname, sizeof ice->rx_uname, "%s:%s", ice->tx_ufrag, rem_ufrag);

    unsigned highest_comp = 0;
    ice->rcand_cnt = 0;
    for (unsigned i = 0; i < rcand_cnt; ++i) {
        // Candidates for components this session does not have are skipped without an error; their
        // id would later index the comp array.
        if (rcand[i].comp_id == 0 || rcand[i].comp_id > ice->comp_cnt) continue;
        ice->rcand[ice->rcand_cnt++] = rcand[i];
        if (rcand[i].comp_id > highest_comp) highest_comp = rcand[i].comp_id;
    }
    ice_sess_checklist* clist = &ice->clist;
    clist->count = 0;
    // Pairs each local candidate with each remote one of the same component and address family:
    // three local and two remote ones in a component give six checks.
    for (unsigned i = 0; i < ice->lcand_cnt; ++i) {
        for (unsigned j = 0; j < ice->rcand_cnt; ++j) {
            ice_sess_cand* l = &ice->lcand[i];
            ice_sess_cand* r = &ice->rcand[j];
            if (l->comp_id != r->comp_id || l->addr.sin_family != r->addr.sin_family) continue;
            if (clist->count >= ICE_MAX_CHECKS) return PJ_ETOOMANY;
            ice_sess_check* c = &clist->checks[clist->count++];
            std::memset(c, 0, sizeof *c);
            c->lcand = l;
            c->rcand = r;
            c->prio = ice_calc_pair_prio(ice, l, r);
            c->state = ICE_CHECK_FROZEN;
        }
    }
    // Must come before pruning, which keeps the earlier of two equal pairs and so depends on the
    // order.
    ice_sort_checks(clist->checks, clist->count);
    pj_status_t status = prune_checks(ice);
    if (status != PJ_SUCCESS) return status;
    // The peer offers nothing for component 2. It is dropped, because on_check_complete would
    // otherwise wait for a nominated pair that can never come.
    if (ice->comp_cnt == 2 && highest_comp < 2) ice->comp_cnt = 1;
    clist->timer.id = 0;
    dump_check_list(ice);
    return PJ_SUCCESS;
}

// Starts the session timeout, marks the first checks Waiting, replays early requests and sends the
// first round. It needs a check list that is not empty.
pj_status_t ice_sess_start_check(ice_sess* ice) {
    if (ice == nullptr) return PJ_EINVAL;
    IceLock lock(ice);
    ice_sess_checklist* clist = &ice->clist;
    if (clist->count == 0) return PJ_EINVALIDOP;
    PJ_LOG(4, ice->obj_name, "Starting ICE check..");
    // Checking begins with component 1. Its first entry is also its best, because the list is
    // sorted. If it has none, the call fails before a timer is started.
    unsigned first = clist->count;
    for (unsigned i = 0; i < clist->count && first == clist->count; ++i)
        if (clist->checks[i].lcand->comp_id == 1) first = i;
    if (first == clist->count) return PJNATH_EICEINCOMPID;

    ice_stop_timer(ice, &ice->timeout_timer);
    ice->timeout_timer.id = 1;
    // The deadline comes from timeout_msec, which ice_sess_create leaves at zero, so it has to be
    // set before this call.
    pj_time_val timeout = pj_time_val_from_msec(static_cast<long>(ice->timeout_msec));
    pj_timer_heap_schedule(ice->stun_cfg.timer_heap, &ice->timeout_timer, &timeout);

    // Collects the foundations already chosen, so that one check per foundation becomes Waiting.
    // For foundations A, A, B in component 1 the first and third are chosen; the second stays
    // Frozen until A succeeds or its turn comes.
    const char* waiting[ICE_MAX_CHECKS];
    unsigned waiting_cnt = 0;
    ice_check_set_state(ice, &clist->checks[first], ICE_CHECK_WAITING, PJ_SUCCESS);
    waiting[waiting_cnt++] = clist->checks[first].lcand->foundation;
    const unsigned comp_id = clist->checks[first].lcand->comp_id;
    for (unsigned i = first + 1; i < clist->count; ++i) {
        ice_sess_check* c = &clist->checks[i];
        if (c->lcand->comp_id != comp_id) continue;
        bool seen = false;
        for (unsigned k = 0; k < waiting_cnt && !seen; ++k)
            seen = std::strcmp(waiting[k], c->lcand->foundation) == 0;
        if (seen) continue;
        ice_check_set_state(ice, c, ICE_CHECK_WAITING, PJ_SUCCESS);
        waiting[waiting_cnt++] = c->lcand->foundation;
    }
    // Requests that came before the remote candidates were known now trigger their checks, oldest
    // first. Each is unlinked before it is handled; its memory belongs to the pool and stays
    // valid.
    while (!pj_list_empty(&ice->early_check)) {
        ice_rx_check* rc = ice->early_check.next;
        pj_list_erase(rc);
        PJ_LOG(4, ice->obj_name, "Performing delayed triggerred check for component %d",
               rc->comp_id);
        ice_handle_incoming_check(ice, rc);
    }
    ice->early_count = 0;
    // Without this id pacing_timer_cb would take the timer for stopped and return. The direct call
    // sends the first checks now instead of after a delay.
    clist->timer.id = 1;
    pacing_timer_cb(ice->stun_cfg.timer_heap, &clist->timer);
    return PJ_SUCCESS;
}

// Sends application data to the remote address of the component's nominated pair. Until such a
// pair exists, it returns PJNATH_EICEINPROGRESS and sends nothing; data is not queued.
pj_status_t ice_sess_send_data(ice_sess* ice, unsigned comp_id, const void* data,
                               pj_size_t data_len) {
    if (ice == nullptr || comp_id == 0 || data == nullptr) return PJ_EINVAL;
    if (comp_id > ice->comp_cnt) return PJNATH_EICEINCOMPID;
    IceLock lock(ice);
    ice_sess_check* nominated = ice->comp[comp_id - 1].valid_check;
    if (nominated == nullptr) return PJNATH_EICEINPROGRESS;
    return ice->cb.on_tx_pkt(ice, comp_id, data, data_len, &nominated->rcand->addr,
                             sizeof nominated->rcand->addr);
}

pj_status_t ice_sess_on_rx_pkt(ice_sess* ice, unsigned comp_id, const void* pkt, pj_size_t pkt_size,
                               const void* src_addr, unsigned src_addr_len) {
    if (ice == nullptr || pkt == nullptr || src_addr == nullptr || comp_id == 0 ||
        comp_id > ice->comp_cnt)
        return PJ_EINVAL;
    const auto* bytes = static_cast<const pj_uint8_t*>(pkt);
    // Packets that are not STUN are left alone and return PJ_SUCCESS, so a success here does not
    // mean the packet was consumed. The test needs no lock, so media does not wait for the
    // session.
    if (stun_msg_check(bytes, pkt_size, STUN_IS_DATAGRAM) != PJ_SUCCESS) return PJ_SUCCESS;
    IceLock lock(ice);
    // Leads to on_check_request or on_check_result with the mutex already held; they lock it once
    // more.
    pj_status_t status = stun_session_on_rx_pkt(ice->comp[comp_id - 1].stun_sess, bytes, pkt_size,
                                                STUN_IS_DATAGRAM, nullptr, src_addr, src_addr_len,
                                                nullptr);
    if (status != PJ_SUCCESS) {
        char text[80];
        pj_strerror(status, text, sizeof text);
        PJ_LOG(4, ice->obj_name, "Error processing incoming message: %s", text);
    }
    return status;
}
