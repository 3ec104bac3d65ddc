// The crash-report settings of the client node, as initbreakpad leaves them.
#pragma once

#include <cstdint>
#include <string>

namespace VYNFramework {

struct CrashReportSettings {
    std::string host;  // crash server; empty until initbreakpad
    uint16_t port = 8081;
    std::string dump_folder = "./tmp";  // absolute once initbreakpad resolved it
    uint8_t delete_after_upload = 0;
    std::string version = "1.0.0.1";
    std::string product = "VYNClient";
    bool handler_installed = false;
};

}  // namespace VYNFramework
