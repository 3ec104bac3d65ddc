// Alternate signal stacks, so that the crash handler still runs when a thread overflowed its
// stack.
#pragma once

#include <signal.h>

#include <cstddef>

namespace lumavo::crash {

// The alternate stack's size (a guard page below it is extra).
inline constexpr size_t kAltStackSize = 128 * 1024;

// Gives the calling thread its own alternate stack for the object's lifetime, unless the thread
// already has one of at least kAltStackSize; the previous one is restored on destruction. Create
// it first thing in a thread's body and let it end with the body.
class ScopedAltStack {
public:
    ScopedAltStack();
    ~ScopedAltStack();
    ScopedAltStack(const ScopedAltStack&) = delete;
    ScopedAltStack& operator=(const ScopedAltStack&) = delete;

    // Whether the thread has an alternate stack of at least kAltStackSize.
    bool active() const { return m_active; }

private:
    void* m_mapping = nullptr;
    size_t m_mapping_size = 0;
    stack_t m_previous{};
    bool m_active = false;
};

// Gives the calling thread an alternate stack for the rest of the process (the installing thread
// of the crash handler, usually the main thread); nothing when it has one large enough. False
// when none could be set.
bool ensure_thread_alt_stack();

}  // namespace lumavo::crash
