#include "testing/clienthome/ClientHome.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace lumavo::doubles {

namespace fs = std::filesystem;

namespace {

std::string NewHomeFolder() {
    const char* tmp = std::getenv("LUMAVO_TEST_TMP");
    fs::path base = tmp && *tmp ? fs::path(tmp) : fs::temp_directory_path();
    std::error_code ec;
    fs::create_directories(base, ec);
    std::string pattern = (base / "veltro-home-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return {};
    return pattern;
}

}  // namespace

std::string ClientHome::ProgramFolder() { return VELTRO_PROGRAM_FOLDER; }

ClientHome::ClientHome() : m_path(NewHomeFolder()) {
    if (const char* old = std::getenv("LUMAVO_HOME")) m_oldHome = old;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(ProgramFolder(), ec)) {
        fs::create_symlink(entry.path(), fs::path(m_path) / entry.path().filename(), ec);
    }
    fs::create_directories(fs::path(m_path) / "log", ec);
    ::setenv("LUMAVO_HOME", m_path.c_str(), 1);
}

ClientHome::~ClientHome() {
    if (m_oldHome) {
        ::setenv("LUMAVO_HOME", m_oldHome->c_str(), 1);
    } else {
        ::unsetenv("LUMAVO_HOME");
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
    return static_cast<bool>(out.flush());
}

std::optional<std::string> ClientHome::Read(const std::string& relative) const {
    std::ifstream in(File(relative), std::ios::binary);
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
