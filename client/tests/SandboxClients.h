// The sandbox's two clients as the end-to-end tests drive them: found by their driver sockets,
// asked over them (the driver's text commands of platform/ui).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace veltro::test {

inline const std::string kNumberA = "66000001";
inline const std::string kNumberB = "66000002";

// The pid of the client whose runtime folder is `run`, from its driver socket's name (in the
// ipc folder that the client makes at start), or of another program it started there (a pid other
// than `other`); 0 when none appeared within a minute.
long DriverPidIn(const std::string& run, long other = 0);
bool FileHas(const std::string& file, const std::string& text);

// One client seen through its driver. The client's windows live in another process with no event
// to wait on from here, so Until asks again every 50 ms up to its time-out.
class DrivenClient {
public:
    DrivenClient(long pid, std::string run) : m_pid(pid), m_run(std::move(run)) {}

    long Pid() const { return m_pid; }
    // The driver's socket lies in the client's own runtime folder.
    std::string Ask(const std::string& command) const;
    // The control's visibility and text ("<visible>\t<text>"), empty when it cannot be read.
    std::string Shows(const std::string& window, const std::string& control) const;

    template <typename Condition>
    bool Until(Condition condition, std::chrono::seconds timeout = std::chrono::seconds(20)) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
    bool UntilShows(const std::string& window, const std::string& control, const std::string& text) const;
    bool UntilWindow(const std::string& window, bool shown) const;

private:
    long m_pid;
    std::string m_run;
};

struct SandboxClients {
    DrivenClient a;
    DrivenClient b;
};

// Appends `linesA` and `linesB` (empty: nothing) as [VIDEO] settings to the clients' settings files
// of the sandbox being started in `sandbox`, as soon as the script has written them (the clients
// read them only when their call windows start the SIP service, after logging in); false when the
// files did not appear within a minute.
bool AddVideoSettings(const std::string& sandbox, const std::string& linesA, const std::string& linesB);
// The two clients of the sandbox being started in `sandbox`, once both main windows show and both
// agents are ready to call (in the overlay, holding a relay); nothing (and a test failure) when
// that did not happen within a minute.
std::optional<SandboxClients> ClientsReadyToCall(const std::string& sandbox);
// Dials `number` from the client's main window; false when the driver refused.
bool Dial(const DrivenClient& from, const std::string& number);

}  // namespace veltro::test
