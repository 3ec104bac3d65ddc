// A singleton slot: the object is made on first use and deleted by release, both under the
// slot's creation mutex.
#pragma once

#include <mutex>

namespace VYNFramework {

template <class T>
class LazyInstance {
public:
    // The object, made by `make` () -> T* when there is none yet.
    template <class Make>
    T* get(Make make) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_object == nullptr) m_object = make();
        return m_object;
    }

    void release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        delete m_object;
        m_object = nullptr;
    }

private:
    std::mutex m_mutex;
    T* m_object = nullptr;
};

}  // namespace VYNFramework
