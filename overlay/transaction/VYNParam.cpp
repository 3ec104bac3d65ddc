/*
 * Prepares what a transaction carries before it starts. The base constructor takes the time-out
 * from TransactionMgr and the timer mode and id from LocalNode, then lays out the waits that
 * get_interval hands out by index. Subclasses add raw pointers they own, which move between
 * parameters by set and take, and a bounded payload buffer. A send notice is told either by
 * note_sent or, failing that, by the destructor.
 */
#include "transaction/VYNParam.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "ResultCode.h"
#include "node/LocalNode.h"
#include "protocol/NodeIdLength.h"
#include "transaction/LObject.h"
#include "transaction/SendCountdown.h"
#include "transaction/TransactionMgr.h"

namespace VYNFramework {

int32_t param_id_length() {
    // The cap keeps the constructor's copy inside the 100-byte m_node_id, whatever length the
    // protocol reports.
    return std::min(node_id_length(), VYN_Param::kNodeIdSize);
}

VYN_Param::VYN_Param() {
    m_timeout = TransactionMgr::instance()->get_transaction_timeout();
    LocalNode* node = LocalNode::instance();
    if (node != nullptr && node->get_transaction_timer_mode() == STEP) {
        build_step_schedule(m_timeout);
    } else {
        build_average_schedule(m_timeout);
    }
    if (node != nullptr) {
        int length = 0;
        const unsigned char* id = node->get_local_id(&length);
        std::memcpy(m_node_id, id, static_cast<size_t>(param_id_length()));
    }
}

VYN_Param::~VYN_Param() {
    note_sent();
}

void VYN_Param::note_sent() {
    if (m_send_notice == nullptr) return;
    m_send_notice->count_down();
    // Dropping the pointer makes the count-down happen once: the destructor's later call finds
    // null and returns.
    m_send_notice.reset();
}

void VYN_Param::build_step_schedule(int32_t timeout_ms) {
    m_schedule.clear();
    m_timeout = timeout_ms;
    int64_t sum = 0;
    int32_t next = kFirstStep;
    // Waits double up to the cap until they cover the time-out, so the last may overshoot: 10000
    // gives 500, 1000, 2000, 4000, 4000, which sum to 11500. Zero or less gives no entries.
    while (sum < timeout_ms) {
        const int32_t entry = std::min(next, kMaxStep);
        m_schedule.push_back(entry);
        sum += entry;
        next = std::min(next * 2, kMaxStep);
    }
}

void VYN_Param::build_average_schedule(int32_t timeout_ms) {
    m_schedule.clear();
    m_timeout = timeout_ms;
    // Whole seconds only: 3500 gives three entries of 1000, and 999 gives none, so get_interval(0)
    // returns -1.
    const int32_t count = timeout_ms / 1000;
    if (count > 0) m_schedule.assign(static_cast<size_t>(count), 1000);
}

int32_t VYN_Param::get_interval(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= m_schedule.size()) return -1;
    return m_schedule[static_cast<size_t>(index)];
}

VYN_Param_LObject::~VYN_Param_LObject() {
    delete m_object;
}

void VYN_Param_LObject::set_object(LObject* object) {
    // Setting the pointer already held must not delete it, or m_object would dangle.
    if (object != m_object) delete m_object;
    m_object = object;
}

LObject* VYN_Param_LObject::take_object() {
    return std::exchange(m_object, nullptr);
}

VYN_Param_Lookup::~VYN_Param_Lookup() {
    delete m_next_param;
}

void VYN_Param_Lookup::set_next_param(VYN_Param* next) {
    if (next != m_next_param) delete m_next_param;
    m_next_param = next;
}

VYN_Param* VYN_Param_Lookup::take_next_param() {
    return std::exchange(m_next_param, nullptr);
}

VYN_Param_Common_Request::VYN_Param_Common_Request() {
    std::memset(m_payload, 0, sizeof m_payload);
}

int VYN_Param_Common_Request::set_payload(const unsigned char* data, int32_t length) {
    if (data == nullptr || length <= 0 || length > kPayloadSize) return INVALID_PARAM;
    std::memcpy(m_payload, data, static_cast<size_t>(length));
    m_payload_length = length;
    return SUCCESS;
}

int VYN_Param_Common_Request::get_payload(unsigned char* buffer, int32_t* length) const {
    // An unset payload has length 0, yet the capacity must still be positive; the call then
    // succeeds with length 0.
    if (buffer == nullptr || length == nullptr || *length <= 0 || *length < m_payload_length) {
        return INVALID_PARAM;
    }
    std::memcpy(buffer, m_payload, static_cast<size_t>(m_payload_length));
    *length = m_payload_length;
    return SUCCESS;
}

}  // namespace VYNFramework
