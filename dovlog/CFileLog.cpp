#include "dovlog/CFileLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dovlog {

CFileLog::~CFileLog() {
    std::lock_guard<std::mutex> lock(m_mutex);
    CloseLocked();
}

bool CFileLog::Open(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_path = path;
    m_lineCount = 0;
    return OpenLocked();
}

bool CFileLog::OpenLocked() {
    CloseLocked();
    m_fd = open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m_fd >= 0) flock(m_fd, LOCK_SH | LOCK_NB);
    return m_fd >= 0;
}

void CFileLog::CloseLocked() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

namespace {

// Lines up to this long are written from one buffer with their newline (one write call); longer
// ones, which only Trace makes, with writev.
constexpr size_t kJoinedLineSize = 1024;

void WriteAll(int fd, const iovec* parts, int count) {
    if (count == 1) {
        while (write(fd, parts[0].iov_base, parts[0].iov_len) < 0 && errno == EINTR) {
        }
    } else {
        while (writev(fd, parts, count) < 0 && errno == EINTR) {
        }
    }
}

}  // namespace

void CFileLog::Write(std::string_view line) {
    char joined[kJoinedLineSize];
    iovec parts[2];
    int count = 1;
    if (line.size() < sizeof joined) {
        std::memcpy(joined, line.data(), line.size());
        joined[line.size()] = '\n';
        parts[0] = {joined, line.size() + 1};
    } else {
        parts[0] = {const_cast<char*>(line.data()), line.size()};
        parts[1] = {const_cast<char*>("\n"), 1};
        count = 2;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (++m_lineCount > kMaxFileLineCount) {
            OpenLocked();
            m_lineCount = 0;
        }
        if (m_fd >= 0) WriteAll(m_fd, parts, count);
    }
    if (m_console) {
        // As printf's "%.*s\n": the text up to a NUL byte, then the newline.
        const char* end = static_cast<const char*>(std::memchr(line.data(), '\0', line.size()));
        if (end == nullptr && count == 1) {
            std::fwrite(joined, 1, line.size() + 1, m_console);
        } else {
            const size_t shown = end ? static_cast<size_t>(end - line.data()) : line.size();
            flockfile(m_console);  // one line, as one printf call gives
            std::fwrite(line.data(), 1, shown, m_console);
            std::fputc('\n', m_console);
            funlockfile(m_console);
        }
    }
}

}  // namespace dovlog
