// Helpers that may run inside a signal handler: only async-signal-safe system calls, no
// allocation, no locks, no stdio.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace lumavo::crash {

// Writes all `size` bytes (retrying short writes and EINTR); false on any error.
bool write_all(int fd, const void* data, size_t size);
// The length of `text` up to its first zero byte, at most `room`.
size_t bounded_length(const char* text, size_t room);
// The decimal digits of `value` into `out` (room for 20), without a terminating zero; their count.
size_t format_decimal(uint64_t value, char* out);
// Monotonic milliseconds.
int64_t monotonic_ms();
// The calling thread's id.
pid_t current_thread_id();

}  // namespace lumavo::crash
