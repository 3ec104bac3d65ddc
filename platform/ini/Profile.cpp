#include "platform/ini/Profile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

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
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(block, static_cast<size_t>(n));
    }
    ::close(fd);
    if (text.size() > kMaxProfileBytes) text.resize(kMaxProfileBytes);
    return text;
}

}  // namespace

std::string CutToBuffer(std::string_view value, size_t bufferSize) {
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
    return CutToBuffer(value ? std::string_view(*value) : defaultValue, bufferSize);
}

}  // namespace lumavo::ini
