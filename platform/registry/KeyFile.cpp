/*
 * Stores and fetches single values by working on the whole file each time. A read loads and parses
 * the text, then picks out one value; a write does the same under a lock, changes one value and
 * puts a complete new file in place of the old. KeyFileText handles the syntax, while the helpers
 * here deal with paths, partial transfers and interrupted calls.
 */
#include "platform/registry/KeyFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/registry/KeyFileText.h"

namespace lumavo::registry {
namespace {

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return ".";
}

// Gives "." for a bare file name and keeps the root: "/a/b" yields "/a", and "/a" yields "/".
std::string ParentFolder(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

// Creates every missing folder of the path with mode 0700.
bool MakeFolders(const std::string& folder) {
    // Starting at 1 skips a leading slash, which would give an empty prefix. For "/a/b" the calls
    // are mkdir "/a" and then "/a/b"; a folder that exists already is no error.
    for (size_t pos = 1; pos <= folder.size(); ++pos) {
        if (pos != folder.size() && folder[pos] != '/') continue;
        std::string prefix = folder.substr(0, pos);
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

bool ReadWhole(const std::string& path, std::string& out) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    out.clear();
    char buf[4096];
    ssize_t n;
    // An interrupted read is retried. The loop ends with n at 0 for end of file or negative for a
    // real error, which the return value tells apart.
    while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) out.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return n == 0;
}

bool WriteWhole(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        // A write may take only part of the data, so the next one continues after the bytes
        // already done.
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// A file that can't be opened or read counts as one without values, so a first run needs no
// special case.
KeyFileText Load(const std::string& path) {
    std::string text;
    return ReadWhole(path, text) ? KeyFileText::Parse(text) : KeyFileText{};
}

}  // namespace

std::string KeyFile::DefaultPath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base = (xdg && xdg[0] == '/') ? std::string(xdg) : HomeFolder() + "/.config";
    return base + "/lumavo/registry.reg";
}

std::optional<std::string> KeyFile::ReadString(std::string_view key, std::string_view name) const {
    KeyFileText file = Load(m_path);
    const KeyValue* v = file.Find(key, name);
    if (!v || v->isDword) return std::nullopt;
    // The value is copied out because v points into the local file object.
    return v->text;
}

std::optional<uint32_t> KeyFile::ReadDword(std::string_view key, std::string_view name) const {
    KeyFileText file = Load(m_path);
    const KeyValue* v = file.Find(key, name);
    if (!v || !v->isDword) return std::nullopt;
    return v->dword;
}

bool KeyFile::WriteString(std::string_view key, std::string_view name, std::string_view value) {
    // The file format holds one value per line and has no escape for line breaks, so such a text
    // could not be read back.
    if (HasLineBreak(value)) return false;
    return Store(key, KeyValue{std::string(name), false, std::string(value), 0});
}

bool KeyFile::WriteDword(std::string_view key, std::string_view name, uint32_t value) {
    return Store(key, KeyValue{std::string(name), true, {}, value});
}

bool KeyFile::Store(std::string_view key, KeyValue value) {
    if (key.empty() || HasLineBreak(key) || HasLineBreak(value.name)) return false;
    if (!MakeFolders(ParentFolder(m_path))) return false;

    // The lock is on a separate file because the rename below replaces the key file itself; a lock
    // on the old file would not hold back a writer that opens the new one.
    std::string lockPath = m_path + ".lock";
    int lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0) return false;
    while (flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
    }

    // Loaded only after the lock step, so that values stored by a previous lock holder are carried
    // into the new file.
    KeyFileText file = Load(m_path);
    file.Set(key, std::move(value));
    std::string tmpPath = m_path + ".tmp";
    bool ok = false;
    int fd = open(tmpPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        // The data is flushed before the rename, so that a crash does not leave the final name on
        // a partly written file.
        ok = WriteWhole(fd, file.Format()) && fsync(fd) == 0;
        ok = close(fd) == 0 && ok;
        ok = ok && rename(tmpPath.c_str(), m_path.c_str()) == 0;
        if (!ok) unlink(tmpPath.c_str());
    }
    // Closing the descriptor releases the lock. The lock file stays for the next writer.
    close(lockFd);
    return ok;
}

}  // namespace lumavo::registry
