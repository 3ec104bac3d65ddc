#include "client/tests/SandboxClients.h"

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

long DriverPidIn(const std::string& run) {
    const std::string ipc = run + "/lumavo";
    std::error_code ec;
    if (!lumavo::doubles::WaitInFolder(run, 60s, [&] { return fs::is_directory(ipc, ec); })) return 0;
    long pid = 0;
    lumavo::doubles::WaitInFolder(ipc, 60s, [&] {
        for (const fs::directory_entry& entry : fs::directory_iterator(ipc, ec)) {
            const std::string name = entry.path().filename();
            const bool listening = name.size() > 14 && name.compare(name.size() - 5, 5, ".sock") == 0;
            if (listening && name.rfind("uidriver-", 0) == 0) pid = std::stol(name.substr(9));
        }
        return pid != 0;
    });
    return pid;
}

bool FileHas(const std::string& file, const std::string& text) {
    std::ifstream in(file);
    std::stringstream all;
    all << in.rdbuf();
    return all.str().find(text) != std::string::npos;
}

std::string DrivenClient::Ask(const std::string& command) const {
    ::setenv("XDG_RUNTIME_DIR", m_run.c_str(), 1);
    return lumavo::ui::DriverServer::Send(m_pid, command);
}

std::string DrivenClient::Shows(const std::string& window, const std::string& control) const {
    const std::string answer = Ask("read " + window + " " + control);
    std::vector<std::string> fields;
    std::istringstream in(answer);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    if (fields.size() < 4 || fields[0].rfind("ok ", 0) != 0) return {};
    return fields[1] + "\t" + (fields.size() > 4 ? fields[4] : "");
}

bool DrivenClient::UntilShows(const std::string& window, const std::string& control, const std::string& text) const {
    return Until([&] { return Shows(window, control) == "1\t" + text; });
}

bool DrivenClient::UntilWindow(const std::string& window, bool shown) const {
    return Until([&] { return Ask("shown " + window) == (shown ? "ok 1" : "ok 0"); });
}

}  // namespace veltro::test
