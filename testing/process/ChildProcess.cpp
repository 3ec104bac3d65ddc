/*
 * Starts a child with posix_spawn, pipes on its standard input and output, and splits what it
 * prints into lines. ReadSome alone reads the pipe, and both WaitForLine and the draining inside
 * Wait use it, so lines that arrive while the exit is awaited land in m_lines too. There is no
 * background reader: output moves only while the caller is in one of those calls. Wait closes the
 * input, drains, reaps and then clears m_pid, after which Running() is false. Nothing is locked,
 * so one thread at a time may use an object.
 */
#include "testing/process/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace lumavo::doubles {
namespace {

using Clock = std::chrono::steady_clock;

// The -1 makes a second close harmless and is what the other methods test for "closed".
void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Waits on a process descriptor until the child ends or `timeout` passes; the exit status,
// -1 when it did not exit normally (the ending signal then goes to *signal), -2 on time-out.
int reap(pid_t pid, std::chrono::milliseconds timeout, int* signal = nullptr) {
    // A process descriptor can be polled, which gives waitpid a time limit without a SIGCHLD
    // handler. Without one, waitpid blocks until the child ends.
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        pollfd ended{fd, POLLIN, 0};
        const int ready = ::poll(&ended, 1, static_cast<int>(timeout.count()));
        ::close(fd);
        if (ready == 0) return -2;
    }
    int status = 0;
    pid_t done;
    while ((done = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (done != pid) return -1;
    if (signal != nullptr && WIFSIGNALED(status)) *signal = WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, bool withStderr) {
    int out[2];
    int in[2];
    // Each early return leaves m_pid at -1. O_CLOEXEC keeps the child from inheriting the raw pipe
    // ends: holding the write end of its own input, it would never see that input end. The dup2
    // copies lose the flag and survive the exec.
    if (argv.empty() || ::pipe2(out, O_CLOEXEC) != 0) return;
    if (::pipe2(in, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (withStderr) posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // The child starts with the default signal handling and nothing blocked, as from a terminal: a
    // test run from a background job (SIGINT ignored) can still end its child by SIGINT.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    sigaddset(&defaults, SIGTERM);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    // The parent's copies of the child's ends must be closed as well, or m_out would never report
    // end of output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(in[0]);
    if (failed != 0) {
        ::close(out[0]);
        ::close(in[1]);
        return;
    }
    m_pid = pid;
    m_out = out[0];
    m_in = in[1];
}

ChildProcess::~ChildProcess() {
    // Wait comes first because it still drains m_out.
    if (m_pid > 0) Wait(std::chrono::seconds(2));
    close_fd(m_out);
    close_fd(m_in);
}

bool ChildProcess::ReadSome(std::chrono::milliseconds timeout) {
    if (m_out < 0) return false;
    pollfd fd{m_out, POLLIN, 0};
    const int ready = ::poll(&fd, 1, static_cast<int>(timeout.count()));
    // A time-out leaves m_out open, while end of output closes it below; callers tell the two
    // apart by m_out.
    if (ready <= 0) return false;
    char chunk[4096];
    const ssize_t got = ::read(m_out, chunk, sizeof chunk);
    if (got <= 0) {
        close_fd(m_out);
        return false;
    }
    m_buffer.append(chunk, static_cast<size_t>(got));
    // A read of "ab\ncd" stores "ab" and keeps "cd" in m_buffer until its newline comes.
    for (size_t end; (end = m_buffer.find('\n')) != std::string::npos;) {
        m_lines.push_back(m_buffer.substr(0, end));
        m_buffer.erase(0, end + 1);
    }
    return true;
}

// m_scanned carries over between calls, so each line is offered once: after lines A, B, C, a wait
// for B returns B, and a later wait for A looks only at C and what follows.
std::string ChildProcess::WaitForLine(const std::function<bool(const std::string&)>& match,
                                      std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        for (; m_scanned < m_lines.size(); ++m_scanned) {
            if (match(m_lines[m_scanned])) return m_lines[m_scanned++];
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Checked after the scan, so lines already collected can match even with a zero time-out
        // or a closed output.
        if (left.count() <= 0 || m_out < 0) return {};
        ReadSome(left);
    }
}

std::string ChildProcess::WaitForPrefix(const std::string& prefix,
                                        std::chrono::milliseconds timeout) {
    return WaitForLine([&](const std::string& line) { return line.rfind(prefix, 0) == 0; },
                       timeout);
}

bool ChildProcess::WriteLine(const std::string& line) {
    if (m_in < 0) return false;
    const std::string text = line + "\n";
    size_t done = 0;
    // A pipe may take only part of the text, so the rest is offered again.
    while (done < text.size()) {
        const ssize_t n = ::write(m_in, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void ChildProcess::CloseInput() {
    close_fd(m_in);
}

void ChildProcess::DrainUntilEnd(std::chrono::milliseconds timeout) {
    // A child blocked on a full output pipe would never see its end signal: keep reading.
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0));
    if (fd < 0) return;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_out, POLLIN, 0}};
        const int ready = ::poll(fds, m_out >= 0 ? 2 : 1, static_cast<int>(left.count()));
        // The process descriptor turns readable when the child has ended. Output still in the pipe
        // then stays readable by WaitForLine, as Wait leaves m_out open.
        if (ready <= 0 || (fds[0].revents & POLLIN) != 0) break;
        // Any event counts, not just POLLIN: a hang-up must reach ReadSome, which closes m_out, or
        // poll would return at once in a busy loop.
        if (m_out >= 0 && fds[1].revents != 0) ReadSome(std::chrono::milliseconds(0));
    }
    ::close(fd);
}

int ChildProcess::Wait(std::chrono::milliseconds timeout) {
    if (m_pid <= 0) return -1;
    CloseInput();
    DrainUntilEnd(timeout);
    // DrainUntilEnd has already spent the time-out, so this only asks whether the child has ended.
    int status = reap(m_pid, std::chrono::milliseconds(0), &m_signal);
    if (status == -2) {
        ::kill(m_pid, SIGTERM);
        // No signal pointer is passed here, so TermSignal() stays 0 after a forced end.
        status = reap(m_pid, std::chrono::seconds(2));
        if (status == -2) {
            ::kill(m_pid, SIGKILL);
            reap(m_pid, std::chrono::seconds(10));
        }
        status = -1;
    }
    // The system may reuse the number once the child is reaped; clearing it keeps a later
    // Terminate from signalling another process.
    m_pid = -1;
    return status;
}

int ChildProcess::Terminate(std::chrono::milliseconds timeout) {
    if (m_pid > 0) ::kill(m_pid, SIGTERM);
    return Wait(timeout);
}

}  // namespace lumavo::doubles
