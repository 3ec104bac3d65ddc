// Marks the current thread as inside one of the caller's callbacks while it lives, and catches
// nothing: the caller of the callback catches and logs.
#pragma once

namespace morvik {

class CallbackScope {
public:
    CallbackScope() { ++t_depth; }
    ~CallbackScope() { --t_depth; }
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;

    static bool Inside() { return t_depth > 0; }

private:
    static thread_local int t_depth;
};

}  // namespace morvik
