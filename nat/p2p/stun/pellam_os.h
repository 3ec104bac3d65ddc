// The small operating-system layer of pellam: time values, threads, a mutex and UDP sockets.
#pragma once

#include <netinet/in.h>
#include <sys/time.h>

// Milliseconds of a time value (seconds x 1000 + microseconds / 1000).
long long tv_msec(const timeval& tv);
// a - b, borrowing one second when a's microseconds are smaller (may be negative).
timeval tv_sub(const timeval& a, const timeval& b);

// A thread started at once with the default stack. Every started thread must be joined.
struct pellam_thread;
using pellam_thread_function = unsigned (*)(void* argument);
// The handle, or null when the thread could not be started.
pellam_thread* pellam_thread_start(pellam_thread_function function, void* argument);
// Waits without limit for the thread and releases the handle; 1.
int pellam_thread_join(pellam_thread* thread);

// An unowned mutex that its owner may lock again (recursive).
struct pellam_mutex;
// 1, or -1 when it cannot be made.
int pellam_mutex_create(pellam_mutex** out);
int pellam_mutex_lock(pellam_mutex* mutex);    // 1, or -1 on failure
int pellam_mutex_unlock(pellam_mutex* mutex);  // 1, or -1 on failure
void pellam_mutex_close(pellam_mutex* mutex);

// A UDP socket with address reuse, non-blocking, linger off, bound to 0.0.0.0:port; -1 on any
// failure (the socket is then closed).
int pellam_socket_open(unsigned short port);
// Binds to 0.0.0.0:port; the system result (0 or -1).
int pellam_socket_bind(int sock, unsigned short port);
// The system result of close.
int pellam_socket_close(int sock);
// The socket's bound IPv4 address; 0 on success, -1 on failure.
int pellam_socket_local_address(int sock, sockaddr_in* out);
// The last socket error of the calling thread (errno).
int pellam_last_socket_error();
void pellam_sleep_ms(unsigned msec);
