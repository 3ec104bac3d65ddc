// The test driver across processes: started by the message loop only when LUMAVO_UI_DRIVER is set
// at start. It serves $XDG_RUNTIME_DIR/lumavo/uidriver-<pid>.sock (the ipc folder, 0700; peers of
// another uid dropped), one command per connection, one packet of at most 1,024 bytes each way:
//   read <class> <control>         -> "ok <class name>\t<visible>\t<enabled>\t<selected>\t<text>"
//   edit <class> <control> <text>  -> "ok"
//   click <class> <control>        -> "ok"
//   wheel <class> <control> up|down-> "ok"
//   answer <button>                -> "ok" (the next box's answer)
//   advance <ms>                   -> "ok"
//   grab <class> <file.png>        -> "ok"
//   shown <class>                  -> "ok 1" or "ok 0" (the window is shown or hidden)
//   place <class> <control>        -> "ok <x> <y> <width> <height>" (on the screen)
//   box <n>                        -> "ok <caption>\t<text>" of the nth box shown (from 0)
// anything else or a failure -> "error". Commands run on the GUI thread through a UiDriver (so the
// process runs on the driver's manual clock and scripted boxes). One thread serves the socket; Stop
// joins it.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace lumavo::ui {

class UiDriver;

// Runs one driver command (the forms above) with `driver`; GUI thread.
std::string RunDriverCommand(UiDriver& driver, const std::string& command);

inline constexpr size_t kDriverPacketMax = 1024;

class DriverServer {
public:
    DriverServer();
    ~DriverServer();
    DriverServer(const DriverServer&) = delete;
    DriverServer& operator=(const DriverServer&) = delete;

    bool Listening() const { return m_listener >= 0; }

    // The socket path of the driver of process `pid`; empty when the folder is unusable.
    static std::string SocketPath(long pid);
    // A client: sends one command to the driver of `pid` and returns the answer ("" on failure).
    static std::string Send(long pid, const std::string& command);

private:
    void Run();

    std::shared_ptr<UiDriver> m_driver;
    std::string m_path;
    int m_listener = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace lumavo::ui
