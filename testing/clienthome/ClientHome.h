// A per-test program folder for the desktop client: a new temporary folder whose entries link to
// the program folder the build lays out (build/<preset>/client/program: Veltro, its libraries,
// skin/VeltroRes, the tools), with LUMAVO_HOME pointing at it while the object lives, and
// XDG_CONFIG_HOME (keys, autostart) and XDG_RUNTIME_DIR (window sockets) at its "config" and "run"
// folders, so that tests and the programs they start touch nothing of the user's (the earlier
// values come back after). Whatever a test or the client writes there (UserConfig.ini, log/,
// update/, crashrpt/, data/) stays in the test's own folder, which the destructor removes.
// Not thread-safe: create it before starting threads.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumavo::doubles {

class ClientHome {
public:
    ClientHome();
    ~ClientHome();
    ClientHome(const ClientHome&) = delete;
    ClientHome& operator=(const ClientHome&) = delete;

    // The folder (LUMAVO_HOME).
    const std::string& Path() const { return m_path; }
    // Path() + "/" + relative.
    std::string File(const std::string& relative) const;
    // The build's program folder that the entries link to.
    static std::string ProgramFolder();

    // Writes a file below the folder, creating its folders; false on failure.
    bool Write(const std::string& relative, const std::string& content) const;
    // The file's content, or nothing when it cannot be read.
    std::optional<std::string> Read(const std::string& relative) const;
    bool Exists(const std::string& relative) const;

private:
    std::string m_path;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_savedEnv;
};

}  // namespace lumavo::doubles
