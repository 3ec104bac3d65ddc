/*
 * Keeps the process-wide values behind small accessors. The texts are copied in and out under one
 * mutex, while the callbacks and the NAT type are atomics read without it.
 */
#include "nat/p2p/stun/pellam_process.h"

#include <atomic>
#include <cstring>

namespace pellam {

namespace {

struct ProcessValues {
    std::mutex lock;
    char user_id[kUserIdSize] = {};
    std::string local_host;
    std::atomic<ICECheckResultCallback> ice{nullptr};
    std::atomic<KeepAliveFailedCallback> keep_alive{nullptr};
    std::atomic<int> last_nat_type{0};
};

// Never freed, so threads still running during process exit can go on reading the values.
ProcessValues& values() {
    static ProcessValues* v = new ProcessValues;  // lives until the process ends
    return *v;
}

}  // namespace

void set_user_id(const char* id) {
    ProcessValues& v = values();
    std::lock_guard<std::mutex> guard(v.lock);
    // Clearing first and copying at most 99 characters keeps the text terminated; a null id leaves
    // it empty.
    std::memset(v.user_id, 0, sizeof v.user_id);
    if (id != nullptr) std::strncpy(v.user_id, id, sizeof v.user_id - 1);
}

std::string user_id() {
    ProcessValues& v = values();
    std::lock_guard<std::mutex> guard(v.lock);
    // The returned string is built before the guard is released, so the copy is made under the
    // lock.
    return v.user_id;
}

void set_callbacks(ICECheckResultCallback ice, KeepAliveFailedCallback keep_alive) {
    // Each store is atomic by itself, but the two callbacks are not swapped as a pair.
    values().ice.store(ice);
    values().keep_alive.store(keep_alive);
}

ICECheckResultCallback ice_result_callback() {
    return values().ice.load();
}

KeepAliveFailedCallback keep_alive_failed_callback() {
    return values().keep_alive.load();
}

void set_local_host_address(const std::string& address) {
    ProcessValues& v = values();
    std::lock_guard<std::mutex> guard(v.lock);
    v.local_host = address;
}

std::string local_host_address() {
    ProcessValues& v = values();
    std::lock_guard<std::mutex> guard(v.lock);
    return v.local_host;
}

void set_last_nat_type(int type) {
    values().last_nat_type.store(type);
}

int last_nat_type() {
    return values().last_nat_type.load();
}

// Separate from the lock inside ProcessValues, so a thread holding this one can still call
// user_id() or local_host_address().
std::mutex& address_lock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}

}  // namespace pellam
