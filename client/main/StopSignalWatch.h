// SIGINT, SIGTERM and SIGHUP end the message loop as a quit would (WM_QUIT), so that the program
// shuts down in order and logs its exit. The handler only writes a byte into a pipe; a thread of
// the watch reads it and posts the quit. One watch at a time; create it on the GUI thread once the
// kit runs, and destroy it there (the default actions come back first, then the thread ends).
#pragma once

#include <signal.h>

#include <thread>

namespace veltro {

class StopSignalWatch {
public:
    StopSignalWatch();
    ~StopSignalWatch();
    StopSignalWatch(const StopSignalWatch&) = delete;
    StopSignalWatch& operator=(const StopSignalWatch&) = delete;

private:
    void Run();

    int m_pipe[2] = {-1, -1};
    struct sigaction m_previous[3] = {};
    std::thread m_thread;
};

}  // namespace veltro
