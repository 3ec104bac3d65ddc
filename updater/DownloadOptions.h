// What a caller of DownloadPackage may set beyond the URL, the folder and the segment count.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace lumavo::estran {

struct Timeouts {
    std::chrono::milliseconds connect{30000};  // to open a connection (proxy or server)
    std::chrono::milliseconds stall{60000};    // without a byte once the request went out
};

struct DownloadOptions {
    Timeouts timeouts;
    // Called with the joined file under its temporary name; only when it returns true does the
    // file take the package's name. Unset: every joined file is kept.
    std::function<bool(const std::string& joinedPath)> accept;
    // https: the file of certificates that may sign the server's; empty: the system's store.
    // Certificates and names are always checked.
    std::string caFile;
};

}  // namespace lumavo::estran
