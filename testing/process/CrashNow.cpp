#include "testing/process/CrashNow.h"

#include <signal.h>

extern "C" __attribute__((noinline)) void lumavo_crash_now() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    ::raise(SIGSEGV);
#else
    *static_cast<volatile int*>(nullptr) = 1;
#endif
    __asm__ volatile("");  // keeps the call before it from becoming a jump
}
