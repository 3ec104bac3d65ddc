#include "platform/crash/AltStack.h"

#include <sys/mman.h>
#include <unistd.h>

namespace lumavo::crash {
namespace {

bool has_large_alt_stack(stack_t* current) {
    if (::sigaltstack(nullptr, current) != 0) return false;
    return (current->ss_flags & SS_DISABLE) == 0 && current->ss_size >= kAltStackSize;
}

// Maps a stack with a guard page below it and makes it the thread's alternate stack; the mapping
// (null when it failed) and its size.
void* map_alt_stack(size_t* mapping_size) {
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t size = kAltStackSize + page;
    void* mapping = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED) return nullptr;
    ::mprotect(mapping, page, PROT_NONE);
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(mapping) + page;
    stack.ss_size = kAltStackSize;
    if (::sigaltstack(&stack, nullptr) != 0) {
        ::munmap(mapping, size);
        return nullptr;
    }
    *mapping_size = size;
    return mapping;
}

}  // namespace

ScopedAltStack::ScopedAltStack() {
    if (has_large_alt_stack(&m_previous)) {
        m_active = true;
        return;
    }
    m_mapping = map_alt_stack(&m_mapping_size);
    m_active = m_mapping != nullptr;
}

ScopedAltStack::~ScopedAltStack() {
    if (m_mapping == nullptr) return;
    if ((m_previous.ss_flags & SS_DISABLE) != 0) {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
    } else {
        ::sigaltstack(&m_previous, nullptr);
    }
    ::munmap(m_mapping, m_mapping_size);
}

bool ensure_thread_alt_stack() {
    stack_t current{};
    if (has_large_alt_stack(&current)) return true;
    size_t size = 0;
    return map_alt_stack(&size) != nullptr;  // kept for the life of the process
}

}  // namespace lumavo::crash
