// Installed<T>: the one object of an interface that a higher layer installs for a lower one.
#pragma once

#include <atomic>

namespace VYNFramework {

// Any thread reads the pointer; install and removal happen at start-up and shut-down (or in
// tests). The object is not owned.
template <class T>
class Installed {
public:
    static T* get() { return s_object.load(std::memory_order_acquire); }
    static void set(T* object) { s_object.store(object, std::memory_order_release); }

private:
    static inline std::atomic<T*> s_object{nullptr};
};

}  // namespace VYNFramework
