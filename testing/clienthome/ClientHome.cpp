/*
 * Builds a throwaway folder of links to the program folder, redirects three environment variables
 * into it, and undoes both on destruction. The constructor does the whole set-up and saves the
 * earlier variable values in m_savedEnv for the destructor. The file methods keep no state of
 * their own and only resolve relative paths below m_path.
 */
#include "testing/clienthome/ClientHome.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace lumavo::doubles {

namespace fs = std::filesystem;

namespace {

// An unset or empty LUMAVO_TEST_TMP falls back to the system's temporary folder. Returns an empty
// string when no folder could be made.
std::string NewHomeFolder() {
    const char* tmp = std::getenv("LUMAVO_TEST_TMP");
    fs::path base = tmp && *tmp ? fs::path(tmp) : fs::temp_directory_path();
    std::error_code ec;
    fs::create_directories(base, ec);
    std::string pattern = (base / "veltro-home-XXXXXX").string();
    // mkdtemp overwrites the six X's in pattern's own buffer, so pattern is the finished path
    // afterwards.
    if (!::mkdtemp(pattern.data())) return {};
    return pattern;
}

}  // namespace

std::string ClientHome::ProgramFolder() { return VELTRO_PROGRAM_FOLDER; }

ClientHome::ClientHome() : m_path(NewHomeFolder()) {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(ProgramFolder(), ec)) {
        fs::create_symlink(entry.path(), fs::path(m_path) / entry.path().filename(), ec);
    }
    fs::create_directories(fs::path(m_path) / "config", ec);
    fs::create_directories(fs::path(m_path) / "run", ec);
    // XDG_RUNTIME_DIR has to be accessible to its owner alone, whereas create_directories leaves
    // the mode to the umask.
    fs::permissions(fs::path(m_path) / "run", fs::perms::owner_all, ec);
    const std::pair<const char*, std::string> settings[] = {
        {"LUMAVO_HOME", m_path}, {"XDG_CONFIG_HOME", m_path + "/config"}, {"XDG_RUNTIME_DIR", m_path + "/run"}};
    for (const auto& [name, value] : settings) {
        // The old value is copied before setenv, which may invalidate the pointer from getenv.
        // Unset is stored as nullopt, apart from an empty string, so that the destructor unsets
        // the variable again.
        const char* old = std::getenv(name);
        m_savedEnv.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, value.c_str(), 1);
    }
}

ClientHome::~ClientHome() {
    for (const auto& [name, old] : m_savedEnv) {
        if (old) {
            ::setenv(name.c_str(), old->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    std::error_code ec;
    if (!m_path.empty()) fs::remove_all(m_path, ec);  // links are removed, not followed
}

std::string ClientHome::File(const std::string& relative) const { return m_path + "/" + relative; }

bool ClientHome::Write(const std::string& relative, const std::string& content) const {
    const fs::path file = File(relative);
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
    // Flushing first lets a failed disk write show in the stream state; a failed open has already
    // set it, so both give false.
    return static_cast<bool>(out.flush());
}

std::optional<std::string> ClientHome::Read(const std::string& relative) const {
    std::ifstream in(File(relative), std::ios::binary);
    // Only a failed open gives nullopt; an empty file gives an empty string.
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool ClientHome::Exists(const std::string& relative) const {
    std::error_code ec;
    return fs::exists(File(relative), ec);
}

}  // namespace lumavo::doubles
