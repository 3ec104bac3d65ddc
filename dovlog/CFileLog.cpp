#include "dovlog/CFileLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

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

void CFileLog::Write(std::string_view line) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (++m_lineCount > kMaxFileLineCount) {
            OpenLocked();
            m_lineCount = 0;
        }
        if (m_fd >= 0) {
            iovec parts[2] = {{const_cast<char*>(line.data()), line.size()},
                              {const_cast<char*>("\n"), 1}};
            while (writev(m_fd, parts, 2) < 0 && errno == EINTR) {
            }
        }
    }
    if (m_console) {
        std::fprintf(m_console, "%.*s\n", static_cast<int>(line.size()), line.data());
    }
}

}  // namespace dovlog
