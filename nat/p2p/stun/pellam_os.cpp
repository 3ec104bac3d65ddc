/*
 * Wraps time values, threads, a recursive mutex and UDP sockets in plain functions. Threads and
 * mutexes are heap objects behind opaque handles that the caller gives back through
 * pellam_thread_join and pellam_mutex_close. Success is 1 for thread and mutex calls but 0 for
 * binding, closing and address queries.
 */
#include "nat/p2p/stun/pellam_os.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <new>
#include <thread>

struct pellam_thread {
    std::thread thread;
};

struct pellam_mutex {
    std::recursive_mutex mutex;
};

long long tv_msec(const timeval& tv) {
    return static_cast<long long>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

// 5.2 s - 3.7 s gives 2 s and -500000 us, which the borrow turns into 1 s and 500000 us. One
// borrow is enough while both inputs hold 0 to 999999 us.
timeval tv_sub(const timeval& a, const timeval& b) {
    timeval r{a.tv_sec - b.tv_sec, a.tv_usec - b.tv_usec};
    if (r.tv_usec < 0) {
        r.tv_usec += 1000000;
        --r.tv_sec;
    }
    return r;
}

pellam_thread* pellam_thread_start(pellam_thread_function function, void* argument) {
    auto* t = new (std::nothrow) pellam_thread;
    if (t == nullptr) return nullptr;
    try {
        // The function's unsigned result is dropped. std::thread throws when the system refuses a
        // thread, and the handle is then freed and null returned.
        t->thread = std::thread([function, argument] { function(argument); });
    } catch (const std::system_error&) {
        delete t;
        return nullptr;
    }
    return t;
}

int pellam_thread_join(pellam_thread* thread) {
    if (thread == nullptr) return 1;
    // Destroying a std::thread that is still joinable ends the process, so the join must precede
    // the delete. The handle is invalid afterwards.
    if (thread->thread.joinable()) thread->thread.join();
    delete thread;
    return 1;
}

int pellam_mutex_create(pellam_mutex** out) {
    if (out == nullptr) return -1;
    *out = new (std::nothrow) pellam_mutex;
    return *out ? 1 : -1;
}

// Each successful lock needs its own unlock by the same thread, as the mutex counts nested locks.
int pellam_mutex_lock(pellam_mutex* mutex) {
    if (mutex == nullptr) return -1;
    mutex->mutex.lock();
    return 1;
}

int pellam_mutex_unlock(pellam_mutex* mutex) {
    if (mutex == nullptr) return -1;
    mutex->mutex.unlock();
    return 1;
}

void pellam_mutex_close(pellam_mutex* mutex) {
    delete mutex;
}

int pellam_socket_open(unsigned short port) {
    int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (sock < 0) return -1;
    int on = 1;
    linger off{0, 0};
    int flags = ::fcntl(sock, F_GETFL);
    // Address reuse must be set before the bind to have an effect on it. The flags < 0 test keeps
    // a failed F_GETFL from being combined into F_SETFL. The first failing step skips the rest and
    // closes the socket.
    if (::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 || flags < 0 ||
        ::fcntl(sock, F_SETFL, flags | O_NONBLOCK) != 0 ||
        ::setsockopt(sock, SOL_SOCKET, SO_LINGER, &off, sizeof off) != 0 ||
        pellam_socket_bind(sock, port) != 0) {
        ::close(sock);
        return -1;
    }
    return sock;
}

// Port 0 lets the system choose a free port, which pellam_socket_local_address can then read.
int pellam_socket_bind(int sock, unsigned short port) {
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    any.sin_port = htons(port);
    return ::bind(sock, reinterpret_cast<sockaddr*>(&any), sizeof any);
}

int pellam_socket_close(int sock) {
    return ::close(sock);
}

int pellam_socket_local_address(int sock, sockaddr_in* out) {
    if (out == nullptr) return -1;
    socklen_t len = sizeof *out;
    return ::getsockname(sock, reinterpret_cast<sockaddr*>(out), &len) == 0 ? 0 : -1;
}

// Must be read straight after the failed call, since later system calls may overwrite errno.
int pellam_last_socket_error() {
    return errno;
}

void pellam_sleep_ms(unsigned msec) {
    std::this_thread::sleep_for(std::chrono::milliseconds(msec));
}
