/*
 * Keeps one descriptor open for log lines and moves to a fresh file when the current one is full.
 * open picks the mode from the file limit: a positive limit appends to a base file that
 * rotate_numbered shifts into numbered backups, while 0 creates time-stamped files. Folder and
 * limits must therefore be set before open. write tests for rotation first, so the line that finds
 * the file full goes into the new one.
 */
#include "log/LogAppenderFile.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "comlib/ScopedLock.h"
#include "log/LogFileUtil.h"

namespace VYNFramework {
namespace {

constexpr int kMaxNameTries = 1000;

// The number formed by the leading decimal digits of text; 0 when there are none.
int leading_number(const std::string& text) {
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        // Stops before overflow: the largest value let through, 100000000, grows to at most
        // 1000000009, which still fits an int.
        if (value > 100000000) break;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Sort key for rotation: "app.log.12.gz" gives 12, while "app.log" gives 0 because its last piece
// has no leading digits.
int log_index(const std::string& name) {
    std::vector<std::string> pieces = split_string(name, '.');
    if (pieces.empty()) return 0;
    std::string piece = pieces.back();
    if (piece == "gz" && pieces.size() > 1) piece = pieces[pieces.size() - 2];
    return leading_number(trim_string(piece));
}

// The configured folder text without "./" prefixes and one trailing "/", resolved against the
// working folder unless absolute; "." for the working folder itself.
std::string resolve_directory(const std::string& dir) {
    std::string text = dir;
    // The size test keeps a lone "/" intact. "./logs/" becomes "logs" and is then joined to the
    // working folder.
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    while (text.compare(0, 2, "./") == 0) text.erase(0, 2);
    if (text.empty() || text == ".") return std::string(1, '.');
    if (text[0] == '/') return text;
    return join_path(current_dir(), text);
}

}  // namespace

LogAppenderFile::LogAppenderFile(LogSource* source)
    : m_source(source ? source : &system_log_source()) {}

LogAppenderFile::~LogAppenderFile() {
    close();
}

void LogAppenderFile::set_directory(const std::string& dir) {
    std::string resolved = resolve_directory(dir);
    comLib::ScopedLock lock(m_mutex);
    m_dir = std::move(resolved);
}

void LogAppenderFile::set_file_limit(int max_files) {
    comLib::ScopedLock lock(m_mutex);
    m_file_limit = std::max(max_files, 0);
}

void LogAppenderFile::set_size_limit(int64_t bytes) {
    comLib::ScopedLock lock(m_mutex);
    m_size_limit = bytes;
}

void LogAppenderFile::set_source(LogSource* source) {
    comLib::ScopedLock lock(m_mutex);
    m_source = source ? source : &system_log_source();
}

std::string LogAppenderFile::directory() const {
    comLib::ScopedLock lock(m_mutex);
    return m_dir;
}

std::string LogAppenderFile::current_file() const {
    comLib::ScopedLock lock(m_mutex);
    return m_current_file;
}

void LogAppenderFile::open(const char* name) {
    comLib::ScopedLock lock(m_mutex);
    // Reopening would otherwise leak the old descriptor; close takes the mutex a second time,
    // which relies on it being recursive.
    close();
    m_tag = name ? name : "log";
    m_lines = 0;
    if (size_mode()) {
        m_base = m_tag + ".log";
        m_backups = std::min(highest_backup_index(), m_file_limit);
        // The base file is appended to, so what an earlier run left in it counts towards the size
        // limit.
        m_size = file_size(join_path(m_dir, m_base));
        open_base_file(true);
    } else {
        open_stamped_file();
    }
}

void LogAppenderFile::close() {
    comLib::ScopedLock lock(m_mutex);
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

void LogAppenderFile::write(const char* line) {
    comLib::ScopedLock lock(m_mutex);
    try {
        if (size_mode()) {
            if (m_size_limit != 0 && m_size >= m_size_limit) {
                rotate_numbered();
                m_size = 0;
            }
        } else if (++m_lines >= kLineLimit) {
            close();
            open_stamped_file();
            m_lines = 0;
        }
        // Opening failed earlier, so the line is dropped.
        if (m_fd < 0) return;
        size_t length = std::strlen(line);
        // iovec has no const pointer; writev only reads from these buffers.
        iovec parts[2] = {{const_cast<char*>(line), length}, {const_cast<char*>("\n"), 1}};
        ssize_t written;
        do {
            written = ::writev(m_fd, parts, 2);
        } while (written < 0 && errno == EINTR);
        if (size_mode()) m_size += static_cast<int64_t>(length);
    } catch (...) {
    }
}

void LogAppenderFile::open_base_file(bool append) {
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    m_fd = ::open(join_path(m_dir, m_base).c_str(), flags, 0644);
}

void LogAppenderFile::open_stamped_file() {
    LocalStamp t = m_source->local_now();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d.%02d.%02d-%02d-%02d", t.month, t.day, t.hour, t.minute,
                  t.second);
    std::string stem = join_path(m_dir, m_tag) + "." + stamp;
    for (int n = 0; n < kMaxNameTries; ++n) {
        std::string path = n == 0 ? stem + ".log" : stem + "." + std::to_string(n) + ".log";
        // O_EXCL makes the existence test and the creation one step, so a file made by another
        // process in the meantime is not reused.
        m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
        if (m_fd >= 0) {
            m_current_file = path;
            return;
        }
        // Only a taken name is worth another number; other errors end the search with m_fd
        // negative.
        if (errno != EEXIST) return;
    }
}

// With a file limit of 3 and backups .1 and .2, this deletes .2, renames .1 to .2 and the base
// file to .1, then starts an empty base file. m_backups becomes 3 and is capped to 2 again at the
// next rotation.
void LogAppenderFile::rotate_numbered() {
    close();
    if (m_file_limit > 1) {
        if (m_backups > 0 && m_backups >= m_file_limit - 1) {
            m_backups = m_file_limit - 1;
            delete_file(join_path(m_dir, m_base + "." + std::to_string(m_backups)));
        }
        std::vector<std::string> names;
        if (list_dir(m_dir, names) == FILE_OK) {
            // Highest index first, so each target name has been vacated before a rename needs it;
            // ascending order would move the base file onto .1 while that backup is still there.
            std::stable_sort(
                names.begin(), names.end(),
                [](const std::string& a, const std::string& b) { return compare_log_index(b, a); });
            for (const std::string& name : names) {
                int i = backup_index(m_base, name);
                // Skips names that do not begin with the base (-1) and keeps the new number at or
                // below m_file_limit - 1.
                if (i >= 0 && i < m_file_limit - 1) {
                    rename_file(join_path(m_dir, name),
                                join_path(m_dir, m_base + "." + std::to_string(i + 1)));
                }
            }
        }
    }
    // Truncation matters with a file limit of 1, where nothing was renamed and the full base file
    // is still in place.
    open_base_file(false);
    ++m_backups;
}

int LogAppenderFile::highest_backup_index() const {
    std::vector<std::string> names;
    if (list_dir(m_dir, names) != FILE_OK) return 0;
    int highest = 0;
    // Starting from 0 absorbs the -1 of unrelated names, so the result is not negative.
    for (const std::string& name : names) highest = std::max(highest, backup_index(m_base, name));
    return highest;
}

int LogAppenderFile::backup_index(const std::string& base, const std::string& name) {
    if (name.compare(0, base.size(), base) != 0) return -1;
    if (name.size() == base.size()) return 0;
    return leading_number(name.substr(base.size() + 1));
}

bool LogAppenderFile::compare_log_index(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    return log_index(a) < log_index(b);
}

}  // namespace VYNFramework
