// A program started by a test: its standard output is read line by line, its standard input
// stays open until CloseInput (programs that serve until their input ends stop then). The
// destructor ends a program still running (SIGTERM, then SIGKILL after two seconds).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace lumavo::doubles {

class ChildProcess {
public:
    // Starts `argv[0]` with the arguments; Running() is false when it could not be started.
    // With `withStderr`, the program's standard error is read as part of its output.
    explicit ChildProcess(const std::vector<std::string>& argv, bool withStderr = false);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Running() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }

    // Reads until a line for which `match` holds and returns it; empty when the output ended or
    // `timeout` passed first. Every line read is kept (Lines()).
    std::string WaitForLine(const std::function<bool(const std::string&)>& match,
                            std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // The first line beginning with `prefix`, as WaitForLine.
    std::string WaitForPrefix(const std::string& prefix,
                              std::chrono::milliseconds timeout = std::chrono::seconds(20));
    const std::vector<std::string>& Lines() const { return m_lines; }

    // Writes `line` and a newline to the program's standard input; false when it is closed or
    // the write failed.
    bool WriteLine(const std::string& line);
    // Closes the program's standard input.
    void CloseInput();
    // Waits for the program to end (closing its input first) and returns its exit status, or -1
    // when it had to be killed or was not running.
    int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Asks the program to end (SIGTERM) and waits as Wait does.
    int Terminate(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The signal that ended the program (SIGTERM after Terminate); 0 when it exited, or was
    // killed after its wait ran out.
    int TermSignal() const { return m_signal; }

private:
    // Reads what is available within `timeout`; false when the output ended or nothing came.
    bool ReadSome(std::chrono::milliseconds timeout);
    // Reads the child's output until it ends or `timeout` passes.
    void DrainUntilEnd(std::chrono::milliseconds timeout);

    pid_t m_pid = -1;
    int m_out = -1;
    int m_in = -1;
    std::string m_buffer;
    std::vector<std::string> m_lines;
    size_t m_scanned = 0;  // lines already offered to a matcher
    int m_signal = 0;
};

}  // namespace lumavo::doubles
