/*
 * Keeps the process's settings as one shared immutable snapshot behind a mutex and decides which
 * service addresses may be used. Load builds a fresh object from the key file without publishing
 * it; Set publishes a copy, and Current hands out the one in force. Load and Set pass the five
 * hosts through the same URL check, so a refused host ends up as an empty string.
 */
#include "biz/Tools/BizSettings.h"

#include <arpa/inet.h>

#include <strings.h>

#include <cstring>
#include <mutex>

#include "platform/registry/KeyFile.h"

namespace {

// Never destroyed, so that a transfer still running at exit can read them.
struct SettingsSlot {
    std::mutex lock;
    std::shared_ptr<const BizSettings> current = std::make_shared<BizSettings>();
};

SettingsSlot& Slot() {
    static SettingsSlot* slot = new SettingsSlot();
    return *slot;
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    size_t n = std::strlen(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

bool IsLoopbackHost(std::string host) {
    if (host == "[::1]") return true;
    if (strcasecmp(host.c_str(), "localhost") == 0) return true;
    in_addr addr{};
    if (inet_pton(AF_INET, host.c_str(), &addr) != 1) return false;
    return (ntohl(addr.s_addr) >> 24) == 127;
}

std::string AllowedHost(const std::string& host) {
    return IsAllowedServiceUrl(host) ? host : std::string();
}

}  // namespace

bool IsAllowedServiceUrl(const std::string& url) {
    // The prefix alone has 8 characters, so something has to follow it.
    if (StartsWithNoCase(url, "https://")) return url.size() > 8;
    if (!StartsWithNoCase(url, "http://")) return false;
    std::string rest = url.substr(7);
    std::string authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.find('@') != std::string::npos) return false;
    std::string host;
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        // The brackets stay in the host, as IsLoopbackHost compares with "[::1]".
        host = authority.substr(0, close + 1);
    } else {
        host = authority.substr(0, authority.find(':'));
    }
    return IsLoopbackHost(host);
}

BizSettings BizSettings::Load() {
    lumavo::registry::KeyFile file;
    BizSettings s;
    auto text = [&](const char* name, std::string& out) {
        // A missing value leaves the default, while a present but refused one clears the host.
        if (auto v = file.ReadString(kKey, name)) out = AllowedHost(*v);
    };
    auto dword = [&](const char* name, uint32_t& out) {
        if (auto v = file.ReadDword(kKey, name)) out = *v;
    };
    text("PassportHost", s.passportHost);
    text("UserCenterHost", s.userCenterHost);
    text("MainHost", s.mainHost);
    text("TerminalHost", s.terminalHost);
    text("UploadHost", s.uploadHost);
    dword("ConnectTimeoutMs", s.connectTimeoutMs);
    dword("RequestTimeoutMs", s.requestTimeoutMs);
    dword("TransferTimeoutMs", s.transferTimeoutMs);
    dword("MaxReplyBytes", s.maxReplyBytes);
    dword("MaxDownloadBytes", s.maxDownloadBytes);
    dword("MaxAlbumBytes", s.maxAlbumBytes);
    return s;
}

std::shared_ptr<const BizSettings> BizSettings::Current() {
    SettingsSlot& slot = Slot();
    std::lock_guard<std::mutex> guard(slot.lock);
    return slot.current;
}

void BizSettings::Set(const BizSettings& settings) {
    // The copy and the checks are done before the lock, which covers just the pointer swap;
    // readers holding the earlier snapshot keep it unchanged.
    auto next = std::make_shared<BizSettings>(settings);
    for (std::string* host : {&next->passportHost, &next->userCenterHost, &next->mainHost,
                              &next->terminalHost, &next->uploadHost})
        *host = AllowedHost(*host);
    SettingsSlot& slot = Slot();
    std::lock_guard<std::mutex> guard(slot.lock);
    slot.current = std::move(next);
}
