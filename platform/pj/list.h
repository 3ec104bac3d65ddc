// Intrusive doubly linked lists. A node type starts with PJ_DECL_LIST_MEMBER(Type); a list is a
// node used as head; an empty list's head points to itself.
#pragma once

#include <cstddef>

#define PJ_DECL_LIST_MEMBER(type) \
    type* prev;                   \
    type* next

struct pj_list {
    PJ_DECL_LIST_MEMBER(pj_list);
};

template <typename T>
void pj_list_init(T* head) {
    head->prev = head->next = head;
}
template <typename T>
bool pj_list_empty(const T* head) {
    return head->next == head;
}
// Inserts node before pos (before the head = at the back).
template <typename T>
void pj_list_insert_before(T* pos, T* node) {
    node->next = pos;
    node->prev = pos->prev;
    pos->prev->next = node;
    pos->prev = node;
}
template <typename T>
void pj_list_push_back(T* head, T* node) {
    pj_list_insert_before(head, node);
}
template <typename T>
void pj_list_push_front(T* head, T* node) {
    pj_list_insert_before(head->next, node);
}
template <typename T>
void pj_list_erase(T* node) {
    node->prev->next = node->next;
    node->next->prev = node->prev;
    node->prev = node->next = node;
}
template <typename T>
std::size_t pj_list_size(const T* head) {
    std::size_t n = 0;
    for (const T* p = head->next; p != head; p = p->next) ++n;
    return n;
}
