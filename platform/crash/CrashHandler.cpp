/*
 * Catches fatal signals and leaves a dump and an optional text log behind before the process dies.
 * install builds a HandlerState with the strings and pointers the handler will need, publishes it
 * through g_handler_state and only then registers the signal action. On a crash the handler claims
 * g_crashing_thread, writes the dump, then the log, calls the callback, forks the reporter and
 * finally raises the signal again with its default action. uninstall restores the saved
 * dispositions first and clears the pointer second, while the state itself stays in g_states.
 */
#include "platform/crash/CrashHandler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/crash/AltStack.h"
#include "platform/crash/CrashId.h"
#include "platform/crash/DumpWriter.h"
#include "platform/crash/SignalSafe.h"

extern char** environ;

namespace lumavo::crash {
namespace {

// HandlerState::previous is indexed by position in this list, so previous[1] holds the disposition
// found for SIGBUS.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kCrashSignalCount = sizeof kCrashSignals / sizeof kCrashSignals[0];

// Built at install; what the handler reads never changes afterwards (`previous` serves uninstall).
struct HandlerState {
    std::string id;
    std::string dump_path;
    std::string error_log_path;  // empty: none
    CrashCallback callback = nullptr;
    void* context = nullptr;
    std::vector<std::string> reporter_texts;  // argument vector, then environment
    std::vector<char*> reporter_argv;         // null-terminated; empty: no reporter
    std::vector<char*> reporter_envp;
    struct sigaction previous[kCrashSignalCount] = {};
};

std::mutex g_install_mutex;
std::atomic<HandlerState*> g_handler_state{nullptr};
// Every state stays alive: a handler already running on another thread may still read one
// that was uninstalled meanwhile.
std::vector<std::unique_ptr<HandlerState>> g_states;  // guarded by g_install_mutex
// The thread that handles the crash; 0 while none does.
std::atomic<pid_t> g_crashing_thread{0};

void end_by_signal(int signal_number) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(signal_number, &fallback, nullptr);
    // Pending while the handler runs; delivered with the default action when it returns. A fault
    // also recurs when its instruction runs again.
    ::raise(signal_number);
}

void start_reporter(const HandlerState& state) {
    if (state.reporter_argv.empty()) return;
    // _Fork does not run pthread_atfork handlers, which could wait for a lock the crashed thread
    // holds. The parent does not wait for the child and carries on when the fork fails.
    const pid_t child = ::_Fork();
    // execve returns only on failure; _exit then ends the child without running exit handlers or
    // flushing stdio buffers inherited from the parent.
    if (child == 0) {
        ::execve(state.reporter_argv[0], state.reporter_argv.data(), state.reporter_envp.data());
        ::_exit(127);
    }
}

// Appends "<label><decimal>\n" to a line buffer of at least 64 bytes; returns the new end.
char* put_number_line(char* at, const char* label, uint64_t value) {
    while (*label) *at++ = *label++;
    at += format_decimal(value, at);
    *at++ = '\n';
    return at;
}

void write_error_log(const HandlerState& state, int signal_number, const siginfo_t* info) {
    if (state.error_log_path.empty()) return;
    const int fd = ::open(state.error_log_path.c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    // Even with 20 digits for each value the three lines take at most 28 + 26 + 29 = 83 bytes.
    char text[256];
    char* at = put_number_line(text, "signal ", static_cast<uint64_t>(signal_number));
    // Negative codes go through uint32_t so that they are not sign-extended to 64 bits: -6 is
    // logged as 4294967290.
    at = put_number_line(at, "code ", static_cast<uint64_t>(static_cast<uint32_t>(info ? info->si_code : 0)));
    at = put_number_line(at, "address ", info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0);
    write_all(fd, text, static_cast<size_t>(at - text));
    write_all(fd, "id ", 3);
    write_all(fd, state.id.data(), state.id.size());
    write_all(fd, "\n", 1);
    ::close(fd);
}

void handle_crash(const HandlerState& state, int signal_number, siginfo_t* info,
                  ucontext_t* context) {
    bool written = false;
    // With O_NOFOLLOW a symbolic link at the path makes the open fail, and the callback then gets
    // succeeded == false. The mode argument counts only for a newly created file, so fchmod also
    // narrows one that existed before.
    const int fd = ::open(state.dump_path.c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        written = write_dump(fd, signal_number, info, context);
        // close stands first in the expression so that the descriptor is closed even when the dump
        // failed.
        written = ::close(fd) == 0 && written;
    }
    write_error_log(state, signal_number, info);
    if (state.callback != nullptr) {
        state.callback(state.dump_path.c_str(), state.id.c_str(), state.context, written);
    }
    start_reporter(state);
}

void crash_signal_handler(int signal_number, siginfo_t* info, void* context) {
    const pid_t self = current_thread_id();
    pid_t expected = 0;
    // On failure the exchange puts the holder's thread id into expected, which tells a second
    // crashing thread from a nested crash on this one. The claim is not given back, since the
    // process is about to end.
    if (!g_crashing_thread.compare_exchange_strong(expected, self)) {
        if (expected != self) {
            // Another thread is handling its crash and will end the process.
            for (;;) {
                timespec pause{1, 0};
                ::nanosleep(&pause, nullptr);
            }
        }
        // sa_mask is empty, so a different crash signal can still interrupt the handler, such as
        // SIGSEGV during the handling of SIGBUS. Starting the dump over could fault again without
        // end.
        end_by_signal(signal_number);  // a crash inside the handler itself
        return;
    }
    // Pairs with the release store in install, so the state is seen fully built. After uninstall
    // it is null, and the signal just ends the process.
    const HandlerState* state = g_handler_state.load(std::memory_order_acquire);
    if (state != nullptr) {
        handle_crash(*state, signal_number, info, static_cast<ucontext_t*>(context));
    }
    end_by_signal(signal_number);
}

std::unique_ptr<HandlerState> make_state(const InstallOptions& options) {
    auto state = std::make_unique<HandlerState>();
    state->id = make_crash_id();
    const std::string name = options.file_name.empty() ? state->id + ".dmp" : options.file_name;
    // back() needs a non-empty folder, which install checks before calling. Both "/var/dumps" and
    // "/var/dumps/" give "/var/dumps/" here.
    const std::string folder = options.folder + (options.folder.back() == '/' ? "" : "/");
    state->dump_path = folder + name;
    if (!options.error_log_name.empty()) state->error_log_path = folder + options.error_log_name;
    state->callback = options.callback;
    state->context = options.context;
    if (!options.reporter.empty()) {
        std::vector<std::string>& texts = state->reporter_texts;
        texts = {options.reporter, state->dump_path};
        for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
            texts.emplace_back(*entry);
        }
        // Pointers are taken only once texts has its final size, because growth would move the
        // strings and leave the pointers dangling. Entries 0 and 1 are the program and the dump
        // path; the rest are the environment.
        for (size_t i = 0; i < texts.size(); ++i) {
            (i < 2 ? state->reporter_argv : state->reporter_envp).push_back(texts[i].data());
        }
        state->reporter_argv.push_back(nullptr);
        state->reporter_envp.push_back(nullptr);
    }
    return state;
}

}  // namespace

bool install(const InstallOptions& options) {
    std::lock_guard<std::mutex> lock(g_install_mutex);
    if (options.folder.empty() || g_handler_state.load() != nullptr) return false;
    std::unique_ptr<HandlerState> state = make_state(options);
    ensure_thread_alt_stack();
    struct sigaction action {};
    action.sa_sigaction = crash_signal_handler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigemptyset(&action.sa_mask);
    // Published before the first sigaction, so that a crash halfway through the loop already finds
    // its state.
    g_handler_state.store(state.get(), std::memory_order_release);
    for (size_t i = 0; i < kCrashSignalCount; ++i) {
        ::sigaction(kCrashSignals[i], &action, &state->previous[i]);
    }
    g_states.push_back(std::move(state));
    return true;
}

void uninstall() {
    std::lock_guard<std::mutex> lock(g_install_mutex);
    HandlerState* state = g_handler_state.load();
    if (state == nullptr) return;
    for (size_t i = 0; i < kCrashSignalCount; ++i) {
        ::sigaction(kCrashSignals[i], &state->previous[i], nullptr);
    }
    // Cleared after the dispositions are restored, so a signal arriving during the loop still
    // finds the state. The object is not freed here.
    g_handler_state.store(nullptr, std::memory_order_release);
}

bool is_installed() {
    return g_handler_state.load() != nullptr;
}

std::string dump_path() {
    std::lock_guard<std::mutex> lock(g_install_mutex);
    const HandlerState* state = g_handler_state.load();
    return state ? state->dump_path : std::string();
}

}  // namespace lumavo::crash
