/*
 * Builds the new content in a uniquely named file next to the target and renames it into place. A
 * null m_file means nothing is left to close and an empty m_temp means nothing is left to unlink.
 * Commit and Discard keep both up to date, so the destructor can call Discard after any outcome.
 */
#include "platform/atomicfile/AtomicFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace lumavo {

AtomicFile::AtomicFile(std::string target) : m_target(std::move(target)) {
    if (m_target.empty()) return;
    // The name stays in the target's directory because rename cannot cross file systems.
    m_temp = m_target + ".XXXXXX";
    int fd = mkstemp(m_temp.data());
    if (fd < 0) {
        m_temp.clear();
        return;
    }
    fchmod(fd, 0644);  // mkstemp's 0600 would carry over to the target
    m_file = fdopen(fd, "wb");
    if (!m_file) {
        close(fd);
        unlink(m_temp.c_str());
        m_temp.clear();
    }
}

AtomicFile::~AtomicFile() {
    Discard();
}

bool AtomicFile::Write(std::string_view bytes) {
    return m_file && std::fwrite(bytes.data(), 1, bytes.size(), m_file) == bytes.size();
}

bool AtomicFile::Commit() {
    if (!m_file) return false;
    bool ok = std::fflush(m_file) == 0 && !std::ferror(m_file);
    // fclose runs even after a failed flush, and its own result counts because it can report a
    // late write error.
    ok = std::fclose(m_file) == 0 && ok;
    m_file = nullptr;
    if (ok && std::rename(m_temp.c_str(), m_target.c_str()) == 0) {
        m_temp.clear();
        return true;
    }
    Discard();
    return false;
}

void AtomicFile::Discard() {
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_temp.empty()) {
        unlink(m_temp.c_str());
        m_temp.clear();
    }
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes) {
    AtomicFile file(path);
    return file.Write(bytes) && file.Commit();
}

bool CopyFileAtomically(const std::string& source, const std::string& target) {
    FILE* in = std::fopen(source.c_str(), "rb");
    if (!in) return false;
    AtomicFile out(target);
    bool ok = out.Stream() != nullptr;
    char buffer[65536];
    while (ok) {
        size_t n = std::fread(buffer, 1, sizeof buffer, in);
        if (n == 0) {
            // fread returns 0 both at the end and on an error; ferror tells them apart, so a
            // partly read source is not committed.
            ok = !std::ferror(in);
            break;
        }
        ok = out.Write(std::string_view(buffer, n));
    }
    std::fclose(in);
    return ok && out.Commit();
}

}  // namespace lumavo
