/*
 * Each helper works on its arguments, the stack and direct system calls alone.
 */
#include "platform/crash/SignalSafe.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace lumavo::crash {

bool write_all(int fd, const void* data, size_t size) {
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t done = ::write(fd, next, size);
        // An interrupted write consumed nothing, so the same range is tried again.
        if (done < 0 && errno == EINTR) continue;
        // Zero counts as failure too; retrying it could loop for ever.
        if (done <= 0) return false;
        next += done;
        size -= static_cast<size_t>(done);
    }
    return true;
}

size_t bounded_length(const char* text, size_t room) {
    size_t length = 0;
    while (length < room && text[length] != '\0') ++length;
    return length;
}

size_t format_decimal(uint64_t value, char* out) {
    // The largest 64-bit value, 18446744073709551615, has exactly 20 digits.
    char reversed[20];
    size_t count = 0;
    // The test comes last so that 0 still yields one digit.
    do {
        reversed[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    // Digits arise lowest first: 120 is held as "021" and copied backwards.
    for (size_t i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
    return count;
}

int64_t monotonic_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

pid_t current_thread_id() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

}  // namespace lumavo::crash
