/*
 * Reads and writes single INI settings in files, with IniText doing the work on the text. Each
 * call loads the file through ReadProfileFile and keeps nothing between calls. The getters fall
 * back to the default when the file can't be opened or the value isn't found; the writer checks
 * its arguments, changes the text in memory and hands the whole of it to WriteFileAtomically.
 */
#include "platform/ini/Profile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <optional>

#include "platform/atomicfile/AtomicFile.h"
#include "platform/ini/IniText.h"

namespace lumavo::ini {
namespace {

// Up to kMaxProfileBytes of the file, or nothing when it cannot be read.
std::optional<std::string> ReadProfileFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char block[4096];
    while (text.size() < kMaxProfileBytes) {
        const ssize_t n = ::read(fd, block, sizeof block);
        // A signal may interrupt the read before any data arrives; that is no end of file, so try
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(block, static_cast<size_t>(n));
    }
    ::close(fd);
    // A short read can leave the size off the block grid, and the last block then passes the
    // limit.
    if (text.size() > kMaxProfileBytes) text.resize(kMaxProfileBytes);
    return text;
}

}  // namespace

std::string CutToBuffer(std::string_view value, size_t bufferSize) {
    // Also keeps bufferSize - 1 below from wrapping around.
    if (bufferSize == 0) return {};
    if (value.size() <= bufferSize - 1) return std::string(value);
    size_t end = bufferSize - 1;
    // Step back over continuation bytes so that no character is split.
    while (end > 0 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) --end;
    return std::string(value.substr(0, end));
}

std::string GetProfileString(const std::string& path, std::string_view section,
                             std::string_view key, std::string_view defaultValue,
                             size_t bufferSize) {
    std::optional<std::string> value;
    if (std::optional<std::string> text = ReadProfileFile(path)) {
        value = FindValue(*text, section, key);
    }
    // The default is cut as well, while a value that is present but empty is returned empty.
    return CutToBuffer(value ? std::string_view(*value) : defaultValue, bufferSize);
}

int GetProfileInt(const std::string& path, std::string_view section, std::string_view key,
                  int defaultValue) {
    std::optional<std::string> value;
    if (std::optional<std::string> text = ReadProfileFile(path)) {
        value = FindValue(*text, section, key);
    }
    if (!value) return defaultValue;
    std::string_view v = *value;
    bool negative = false;
    if (!v.empty() && (v.front() == '-' || v.front() == '+')) {
        negative = v.front() == '-';
        v.remove_prefix(1);
    }
    long long number = 0;
    for (char c : v) {
        if (c < '0' || c > '9') break;
        number = number * 10 + (c - '0');
        // Stops long before long long could overflow. INT_MAX + 1 itself is let through because
        // its negative is INT_MIN.
        if (number > static_cast<long long>(INT_MAX) + 1) break;
    }
    if (negative) number = -number;
    if (number > INT_MAX) number = INT_MAX;
    if (number < INT_MIN) number = INT_MIN;
    return static_cast<int>(number);
}

bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value) {
    auto hasBreak = [](std::string_view s) {
        // The explicit length brings the zero byte into the set.
        return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
    };
    if (hasBreak(section) || hasBreak(key) || hasBreak(value) ||
        section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos ||
        key.find_first_not_of(" \t") == std::string_view::npos) {
        return false;
    }
    // The test above refused blank keys, so there is a first character. Leading blanks are skipped
    // because SetValue trims them, and " ;K" would turn into a comment line.
    const size_t keyStart = key.find_first_not_of(" \t");
    if (key[keyStart] == '[' || key[keyStart] == ';') return false;
    std::optional<std::string> text = ReadProfileFile(path);
    // A text of exactly the limit may be the start of a longer file, so equal is refused too.
    if (text && text->size() >= kMaxProfileBytes) return false;  // never cut a file by writing
    return WriteFileAtomically(path, SetValue(text ? *text : std::string(), section, key, value));
}

}  // namespace lumavo::ini
