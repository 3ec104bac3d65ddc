// The process's log file: every line is written with a newline straight to the file (nothing is
// buffered) and then printed to the console. The file restarts, truncated, when its line counter
// passes 9999: the first file holds 9999 lines, every later one 10000.
//
// While open, the file carries a shared advisory lock (flock), so that archiving in another
// process leaves a file in use where it is.
//
// Any thread may write; file writes are serialised, the console print follows outside the lock.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace dovlog {

constexpr int kMaxFileLineCount = 9999;

class CFileLog {
public:
    // console receives every line too; nullptr prints nothing.
    explicit CFileLog(FILE* console = stdout) : m_console(console) {}
    ~CFileLog();
    CFileLog(const CFileLog&) = delete;
    CFileLog& operator=(const CFileLog&) = delete;

    // Opens path for writing, truncating it; false when it cannot be opened (lines then go only to
    // the console).
    bool Open(const std::string& path);
    void Write(std::string_view line);

private:
    bool OpenLocked();
    void CloseLocked();

    FILE* const m_console;
    std::mutex m_mutex;
    std::string m_path;
    int m_fd = -1;
    int m_lineCount = 0;
};

}  // namespace dovlog
