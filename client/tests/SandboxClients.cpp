/*
 * Finds each sandbox client by its driver socket, then drives it with text commands whose answers
 * are compared as strings. ClientsReadyToCall goes first: it takes both pids from the socket
 * names, waits for the main windows and then for the log lines that show an agent can call. Every
 * later question passes through DrivenClient::Ask, and the Until methods repeat it until the
 * answer fits or time runs out.
 */
#include "client/tests/SandboxClients.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/ui/DriverServer.h"
#include "testing/fswatch/FolderWatch.h"

namespace veltro::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

long DriverPidIn(const std::string& run, long other) {
    const std::string ipc = run + "/lumavo";
    std::error_code ec;
    // The ipc folder has to exist before it can be watched itself, so its parent is watched first.
    if (!lumavo::doubles::WaitInFolder(run, 60s, [&] { return fs::is_directory(ipc, ec); })) return 0;
    long pid = 0;
    lumavo::doubles::WaitInFolder(ipc, 60s, [&] {
        for (const fs::directory_entry& entry : fs::directory_iterator(ipc, ec)) {
            const std::string name = entry.path().filename();
            // The prefix has 9 characters and the suffix 5, so a length above 14 leaves at least
            // one for the pid.
            const bool listening = name.size() > 14 && name.compare(name.size() - 5, 5, ".sock") == 0;
            if (!listening || name.rfind("uidriver-", 0) != 0) continue;
            // For "uidriver-4321.sock" the number starts at index 9 and stol stops at the dot,
            // giving 4321.
            if (const long found = std::stol(name.substr(9)); found != other) pid = found;
        }
        return pid != 0;
    });
    return pid;
}

// A file that does not exist yet reads as empty, so callers can poll for text before the file is
// written.
bool FileHas(const std::string& file, const std::string& text) {
    std::ifstream in(file);
    std::stringstream all;
    all << in.rdbuf();
    return all.str().find(text) != std::string::npos;
}

// The environment variable is shared by the whole process, so it is set before every request;
// otherwise a question to B after one to A would go out with A's folder.
std::string DrivenClient::Ask(const std::string& command) const {
    ::setenv("XDG_RUNTIME_DIR", m_run.c_str(), 1);
    return lumavo::ui::DriverServer::Send(m_pid, command);
}

std::string DrivenClient::Shows(const std::string& window, const std::string& control) const {
    const std::string answer = Ask("read " + window + " " + control);
    std::vector<std::string> fields;
    std::istringstream in(answer);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    // getline yields no field after a trailing tab, so an empty text leaves four fields and the
    // result is "1\t" for a visible control; with a fifth field "00:01" it is "1\t00:01".
    if (fields.size() < 4 || fields[0].rfind("ok ", 0) != 0) return {};
    return fields[1] + "\t" + (fields.size() > 4 ? fields[4] : "");
}

// A hidden control does not match even with the right text, because the expected answer starts
// with 1.
bool DrivenClient::UntilShows(const std::string& window, const std::string& control, const std::string& text) const {
    return Until([&] { return Shows(window, control) == "1\t" + text; });
}

bool DrivenClient::UntilWindow(const std::string& window, bool shown) const {
    return Until([&] { return Ask("shown " + window) == (shown ? "ok 1" : "ok 0"); });
}

bool AddVideoSettings(const std::string& sandbox, const std::string& linesA, const std::string& linesB) {
    // The script lays out A's folder whole before B's, and B's settings file last.
    std::error_code ec;
    const bool written =
        lumavo::doubles::WaitInFolder(fs::path(sandbox).parent_path().string(), 60s, [&] { return fs::is_directory(sandbox, ec); }) &&
        lumavo::doubles::WaitInFolder(sandbox, 60s, [&] { return fs::is_directory(sandbox + "/b", ec); }) &&
        lumavo::doubles::WaitInFolder(sandbox + "/b", 60s,
                                      [&] { return FileHas(sandbox + "/b/VivEderi.ini", "[RELAYMANAGER]"); });
    if (!written) return false;
    for (const auto& [client, lines] : {std::pair{"/a", &linesA}, std::pair{"/b", &linesB}}) {
        // Skipping here avoids appending a bare [VIDEO] header.
        if (lines->empty()) continue;
        std::ofstream out(sandbox + client + "/VivEderi.ini", std::ios::app);
        out << "[VIDEO]\n" << *lines;
    }
    return true;
}

std::optional<SandboxClients> ClientsReadyToCall(const std::string& sandbox) {
    const long pidA = DriverPidIn(sandbox + "/a/run");
    const long pidB = DriverPidIn(sandbox + "/b/run");
    if (pidA == 0 || pidB == 0) {
        ADD_FAILURE() << "no driver socket: A " << pidA << ", B " << pidB;
        return std::nullopt;
    }
    SandboxClients clients{{pidA, sandbox + "/a/run"}, {pidB, sandbox + "/b/run"}};
    if (!clients.a.UntilWindow("UIMainFrame", true) || !clients.b.UntilWindow("UIMainFrame", true)) {
        ADD_FAILURE() << "a main window did not show";
        return std::nullopt;
    }
    // Both agents are in the overlay once the service has started them, and hold a relay once
    // their relay managers have measured it (the list fetched at start is swept again at once).
    for (const char* who : {"/a/log", "/b/log"}) {
        const std::string log = sandbox + who;
        EXPECT_TRUE(lumavo::doubles::WaitInFolder(log, 60s, [&] {
            return FileHas(log + "/talvobiz.log", "[Start] ret:0") && FileHas(log + "/output.log", "SetCurrentUpLoadBand");
        })) << who;
    }
    return clients;
}

// The click is sent only if the edit was accepted, so a refused number never dials what the field
// held before.
bool Dial(const DrivenClient& from, const std::string& number) {
    return from.Ask("edit UIMainFrame input_edit " + number) == "ok" &&
           from.Ask("click UIMainFrame send_dialer_btn") == "ok";
}

}  // namespace veltro::test
