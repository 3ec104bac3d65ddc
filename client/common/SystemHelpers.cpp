/*
 * Wraps the client's calls on the desktop and the file system in small functions with integer or
 * boolean results. Setting and testing autostart share the one path from AutostartEntry, programs
 * and web pages start through SpawnDetached, and the time comes from a replaceable clock.
 */
#include "client/common/SystemHelpers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "client/common/ProgramFolder.h"
#include "client/common/Spawn.h"
#include "platform/atomicfile/AtomicFile.h"
#include "platform/image/Image.h"

namespace veltro {

namespace {

constexpr int kMaxPictureSide = 16384;

// The static inside the function is built on first use, so the order in which globals are
// initialised does not matter.
std::function<int64_t()>& ClockOverride() {
    static std::function<int64_t()> clock;
    return clock;
}

std::string AutostartFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // Only an absolute path counts; a relative or empty value falls back to the folder under HOME.
    if (xdg && *xdg == '/') return std::string(xdg) + "/autostart";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.config/autostart";
}

std::string AutostartEntry() { return AutostartFolder() + "/Veltro.desktop"; }

std::string RunningProgram() {
    char path[PATH_MAX];
    // readlink writes no terminator, so the returned length alone bounds the text.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

bool IsWebUrl(const std::string& url) {
    std::string scheme = url.substr(0, url.find("://"));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool web = (scheme == "http" || scheme == "https") && url.size() > scheme.size() + 3;
    return web && std::none_of(url.begin(), url.end(), [](char c) {
               const auto byte = static_cast<unsigned char>(c);
               return byte <= 0x20 || byte == 0x7F;
           });
}

}  // namespace

bool GetModuleDir(char* buffer, size_t size) {
    if (!buffer) return false;
    // With no room even for the terminator the buffer stays untouched, yet the call succeeds.
    if (size == 0) return true;
    const std::string folder = ProgramFolder();
    // One byte is kept for the terminator: a buffer of 5 takes 4 bytes of the folder.
    const size_t length = std::min(folder.size(), size - 1);
    std::memcpy(buffer, folder.data(), length);
    buffer[length] = '\0';
    return true;
}

std::string DesktopExecValue(const std::string& program) {
    // Inside the quotes '"', '`', '$' and '\' take a backslash; the entry's own string escaping
    // then doubles every backslash, and '%' is written "%%" (a field code otherwise).
    std::string quoted = "\"";
    // The path /a$b becomes "/a\$b" in this loop and "/a\\$b" in the next; a backslash in the path
    // ends up as four.
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (char c : quoted) {
        if (c == '\\') value += '\\';
        if (c == '%') value += '%';
        value += c;
    }
    return value;
}

int SetAutoStart(bool on) {
    const std::string folder = AutostartFolder();
    const std::string entry = AutostartEntry();
    if (!on) return ::unlink(entry.c_str()) == 0 ? 0 : errno;
    ::mkdir(folder.substr(0, folder.rfind('/')).c_str(), 0700);
    // An existing folder is the normal case on later calls. A parent that could not be made shows
    // up here as an error.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    const std::string program = RunningProgram();
    // A line break in the path would end the Exec line and start another line of the entry.
    if (program.empty() || program.find_first_of("\r\n") != std::string::npos) return -EINVAL;
    const std::string text = "[Desktop Entry]\nType=Application\nName=Veltro\nExec=" +
                             DesktopExecValue(program) + "\nX-GNOME-Autostart-enabled=true\n";
    // Cleared so that an error left by an earlier call is not reported; EIO stands in when the
    // failed write sets none.
    errno = 0;
    if (lumavo::WriteFileAtomically(entry, text)) return 0;
    return -(errno != 0 ? errno : EIO);
}

bool AutoStartInstalled() {
    struct stat info {};
    return ::stat(AutostartEntry().c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

int RunProgram(const std::string& program, const std::string& first, const std::string& second) {
    return SpawnDetached({program, first, second}) > 0 ? 0 : -1;
}

int OpenUrl(const std::string& url) {
    if (!IsWebUrl(url)) return -1;
    return SpawnDetached({"xdg-open", url}, "", true) > 0 ? 0 : -1;
}

int ResizeImageFile(const std::string& source, const std::string& target, int width, int height) {
    if (source.empty() || target.empty()) return -1;
    if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide) return -1;
    using namespace lumavo::image;
    // The target's name plays no part: "a.png" resized into "b.jpg" is written as PNG.
    const ImageFormat format = FormatFromExtension(source);
    // The format and mode arguments select the image library's overload, so this is no recursion.
    return ResizeImageFile(source, target, width, height, format, ResampleMode::Nearest) ? 0 : -1;
}

int64_t WallClockSeconds() {
    // An empty function tests as false, which leads on to the system's time.
    if (const auto& clock = ClockOverride()) return clock();
    return static_cast<int64_t>(std::time(nullptr));
}

void SetWallClock(std::function<int64_t()> clock) { ClockOverride() = std::move(clock); }

}  // namespace veltro
