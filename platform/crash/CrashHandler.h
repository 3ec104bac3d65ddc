// The process's crash handler: on SIGSEGV, SIGBUS, SIGILL, SIGFPE or SIGABRT it writes a dump
// (DumpFormat.h) into a folder, calls the owner's callback, optionally starts a reporting
// program, and ends the process by the same signal under its default disposition.
//
// install and uninstall may be called from any thread and are serialised; the handler runs on
// the crashing thread, on its alternate stack when it has one (AltStack.h). One crash is handled
// at a time: a second crashing thread waits until the first one has ended the process.
#pragma once

#include <string>

namespace lumavo::crash {

// Called inside the signal handler after the dump was written: it may use only
// async-signal-safe calls. `succeeded` is false when the dump could not be written whole.
using CrashCallback = void (*)(const char* dump_path, const char* id, void* context,
                               bool succeeded);

struct InstallOptions {
    std::string folder;     // where the dump goes; must exist
    std::string file_name;  // the dump's name; empty: the id followed by ".dmp"
    CrashCallback callback = nullptr;
    void* context = nullptr;
    std::string reporter;  // a program started with the dump path; empty: none
    // A short text file beside the dump (signal, code, fault address, id), written after it;
    // empty: none. The crash-report tool wants "ERRORLOG.TXT".
    std::string error_log_name;
};

// Installs the handler for the five signals (SA_SIGINFO | SA_ONSTACK) and gives the calling
// thread an alternate stack. The id (a UUID text) and the dump path are made here, as are the
// reporting program's argument vector and environment (a copy of the current one). False when a
// handler is installed already or the folder is empty.
bool install(const InstallOptions& options);
// Restores the dispositions that install found; nothing when none is installed.
void uninstall();
bool is_installed();
// The installed handler's dump path; empty when none is installed.
std::string dump_path();

}  // namespace lumavo::crash
