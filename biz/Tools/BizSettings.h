// BizSettings: the library's settings, read from the key file "Software\Lumavo\TalvoBiz" when the
// services start. Hosts are "scheme://host[:port]"; a host that is not https (plain http only to a
// loopback address) is taken as unset, and a request to an unset host fails as "no reply".
//
// Threads: Current() hands out an immutable snapshot; Set replaces it (any thread).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct BizSettings {
    std::string passportHost;
    std::string userCenterHost;
    std::string mainHost;
    std::string terminalHost;
    std::string uploadHost;
    uint32_t connectTimeoutMs = 10000;
    uint32_t requestTimeoutMs = 30000;   // GET and POST, whole transfer
    uint32_t transferTimeoutMs = 5000;   // downloads and uploads, whole transfer
    uint32_t maxReplyBytes = 16u << 20;
    uint32_t maxDownloadBytes = 32u << 20;
    uint32_t maxAlbumBytes = 128u << 20;  // the pictures of one received album together

    static constexpr const char* kKey = "Software\\Lumavo\\TalvoBiz";

    // Reads the key file (missing values keep their defaults).
    static BizSettings Load();
    static std::shared_ptr<const BizSettings> Current();
    static void Set(const BizSettings& settings);
};

// True for an https URL, or an http URL whose host is a loopback address (127.0.0.0/8,
// "localhost", "[::1]").
bool IsAllowedServiceUrl(const std::string& url);
