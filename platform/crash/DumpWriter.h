// Writes a crash dump (DumpFormat.h) for the signal being handled. Async-signal-safe: system
// calls on the caller's descriptor, libunwind's local unwinding, buffers on the stack.
#pragma once

#include <signal.h>
#include <ucontext.h>

namespace lumavo::crash {

// Writes the whole dump into `fd` (open for writing at offset 0); true when every section was
// written. `context` is the handler's third argument.
bool write_dump(int fd, int signal_number, const siginfo_t* info, ucontext_t* context);

}  // namespace lumavo::crash
