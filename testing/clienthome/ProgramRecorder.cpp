/*
 * Receives start records through a FIFO and places copies of the recorder program stamped with a
 * chosen version. The constructor publishes the FIFO's path in the environment, so programs must
 * be started after it to inherit the path. Next moves bytes from the FIFO into m_buffer and cuts
 * one record off the front per call, leaving later ones for later calls. PlaceCopy uses none of
 * that state.
 */
#include "testing/clienthome/ProgramRecorder.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/version/VersionNote.h"

namespace lumavo::doubles {

ProgramRecorder::ProgramRecorder(const std::string& folder) : m_fifo(folder + "/recorder.fifo") {
    ::mkfifo(m_fifo.c_str(), 0600);
    // Read end non-blocking; a write end of our own keeps the FIFO open between writers.
    m_fd = ::open(m_fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ::setenv("LUMAVO_RECORDER_OUT", m_fifo.c_str(), 1);
}

ProgramRecorder::~ProgramRecorder() {
    ::unsetenv("LUMAVO_RECORDER_OUT");
    if (m_fd >= 0) ::close(m_fd);
    ::unlink(m_fifo.c_str());
}

bool ProgramRecorder::PlaceCopy(const std::string& path, const std::array<uint16_t, 4>& version) {
    std::error_code ec;
    std::filesystem::remove(path, ec);  // a link into the program folder is replaced, not followed
    std::filesystem::copy_file(VELTRO_RECORDER_PROGRAM, path,
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return false;
    const auto record = version::ReadVersionNote(path);
    if (!record) return false;
    uint8_t parts[8];
    // Each part is stored low byte first: 300 (0x012C) becomes 2C 01.
    for (size_t i = 0; i < 4; ++i) {
        parts[2 * i] = static_cast<uint8_t>(version[i] & 0xFF);
        parts[2 * i + 1] = static_cast<uint8_t>(version[i] >> 8);
    }
    // Opened without O_TRUNC, because only the eight version bytes change and the rest of the
    // program must stay.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::pwrite(fd, parts, sizeof parts,
                                  static_cast<off_t>(record->descriptorOffset)) == sizeof parts;
    ::close(fd);
    return written && ::chmod(path.c_str(), 0700) == 0;
}

std::optional<RecordedStart> ProgramRecorder::Next(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Each start writes its whole record with one write (under PIPE_BUF, so never split).
        if (!m_buffer.empty()) {
            // A record starts with its "cwd " line, so the next such line ends the current one. In
            // "cwd /a\narg x\ncwd /b\n" the match is at 12 and end is 13, which leaves "cwd /b\n"
            // buffered.
            const size_t next = m_buffer.find("\ncwd ");
            const size_t end = next == std::string::npos ? m_buffer.size() : next + 1;
            RecordedStart record;
            size_t at = 0;
            while (at < end) {
                const size_t eol = m_buffer.find('\n', at);
                if (eol == std::string::npos) break;
                const std::string line = m_buffer.substr(at, eol - at);
                if (line.rfind("cwd ", 0) == 0) record.folder = line.substr(4);
                if (line.rfind("arg ", 0) == 0) record.argv.push_back(line.substr(4));
                at = eol + 1;
            }
            m_buffer.erase(0, end);
            return record;
        }
        // The deadline counts only while the buffer is empty: a buffered record is returned even
        // with a zero timeout.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd wait{m_fd, POLLIN, 0};
        // A time-out or an interrupting signal goes round again, and the time left is computed
        // anew, so interruptions do not lengthen the wait.
        if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[4096];
        const ssize_t got = ::read(m_fd, chunk, sizeof chunk);
        // One read may bring several records; a read that got nothing leaves the buffer empty and
        // the loop waits again.
        if (got > 0) m_buffer.append(chunk, static_cast<size_t>(got));
    }
}

}  // namespace lumavo::doubles
