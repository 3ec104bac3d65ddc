// Threads and open descriptors of this process, for tests that check what a start leaves behind.
#pragma once

#include <dirent.h>

#include <chrono>
#include <thread>

namespace proctest {

inline int count_entries(const char* folder) {
    int count = 0;
    if (DIR* dir = opendir(folder)) {
        while (readdir(dir) != nullptr) ++count;
        closedir(dir);
    }
    return count;
}
inline int thread_count() {
    return count_entries("/proc/self/task");
}
// The thread count once it has come down to `expected` (a joined thread may stay listed for a
// moment while the kernel reaps it), or the count after one second.
inline int settled_thread_count(int expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    int count = thread_count();
    while (count > expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        count = thread_count();
    }
    return count;
}
inline int descriptor_count() {
    return count_entries("/proc/self/fd");
}

}  // namespace proctest
