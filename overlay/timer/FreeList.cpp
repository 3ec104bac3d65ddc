/*
 * Keeps spare timer nodes on a singly linked stack threaded through their next field, so the node
 * returned last is handed out first. Every push or pop moves m_head and m_count together, because
 * the water marks are tested against that count.
 */
#include "timer/FreeList.h"

#include <new>

namespace VYNFramework {

VYN_Locked_Free_List::VYN_Locked_Free_List(int mode, int preallocate, uint32_t low_water,
                                           uint32_t high_water, int increment)
    : m_mode(mode), m_low_water(low_water), m_high_water(high_water), m_increment(increment) {
    grow(preallocate);
}

VYN_Locked_Free_List::~VYN_Locked_Free_List() {
    if (m_mode == POOLED) shrink(m_count);
}

void VYN_Locked_Free_List::put_node(VYN_Timer_Node_T* node) {
    if (node == nullptr) return;
    if (m_mode == POOLED && static_cast<uint32_t>(m_count) >= m_high_water) {
        delete node;
        return;
    }
    node->next = m_head;
    m_head = node;
    ++m_count;
}

VYN_Timer_Node_T* VYN_Locked_Free_List::get_node() {
    // Growth comes before the pop: with low water 0 and increment 100, an empty pool makes 100
    // nodes, hands one out and keeps 99. If growth fails, a node still linked is handed out.
    if (m_mode == POOLED && static_cast<uint32_t>(m_count) <= m_low_water) grow(m_increment);
    VYN_Timer_Node_T* node = m_head;
    if (node == nullptr) return nullptr;
    m_head = node->next;
    --m_count;
    return node;
}

void VYN_Locked_Free_List::set_node_count(int count) {
    if (m_mode == PLAIN) return;
    if (count > m_count)
        grow(count - m_count);
    else
        shrink(m_count - count);
}

bool VYN_Locked_Free_List::grow(int n) {
    for (int i = 0; i < n; ++i) {
        auto* node = new (std::nothrow) VYN_Timer_Node_T;
        if (node == nullptr) return false;
        node->next = m_head;
        m_head = node;
        ++m_count;
    }
    return true;
}

void VYN_Locked_Free_List::shrink(int n) {
    for (; n > 0 && m_head != nullptr; --n) {
        VYN_Timer_Node_T* node = m_head;
        // The link is read before the delete because it lives inside the node.
        m_head = node->next;
        --m_count;
        delete node;
    }
}

}  // namespace VYNFramework
