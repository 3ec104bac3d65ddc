// The crash handler's exports (initbreakpad, destroybreakpad) over the platform crash layer.
#include <mutex>
#include <string>

#include "ResultCode.h"
#include "api/VYNClient.h"
#include "log/LogFileUtil.h"
#include "node/Client.h"
#include "platform/crash/CrashHandler.h"
#include "services/CrashUpload.h"

namespace {

// Serialises the two exports; guards the client's crash-report settings.
std::mutex g_breakpad_lock;

// A relative folder is resolved against the current directory; an empty one goes the same way.
std::string absolute_folder(const std::string& folder) {
    return !folder.empty() && folder[0] == '/'
               ? folder
               : VYNFramework::join_path(VYNFramework::current_dir(), folder);
}

}  // namespace

int initbreakpad(const char* host, int host_length, uint16_t port, const char* dump_folder,
                 int dump_folder_length, const char* product, int product_length,
                 const char* version, int version_length, uint8_t delete_after_upload) {
    // Checked before the lock and before any setting changes, so a refused call leaves the earlier
    // settings as they were.
    if (host == nullptr || host_length == 0 || port == 0) return VYNFramework::INVALID_PARAM;
    std::lock_guard<std::mutex> lock(g_breakpad_lock);
    VYNFramework::CrashReportSettings& settings = VYNFramework::g_client.crash_report_settings();
    // The lengths only tell whether a text was given; the text itself is read up to its zero. An
    // omitted value keeps what an earlier call set.
    if (dump_folder != nullptr && dump_folder_length != 0) settings.dump_folder = dump_folder;
    if (version != nullptr && version_length != 0) settings.version = version;
    if (product != nullptr && product_length > 0) settings.product = product;
    settings.delete_after_upload = delete_after_upload;
    settings.host = host;
    settings.port = port;
    // The absolute path is stored back, so a later call without a folder keeps it even if the
    // current directory has changed.
    settings.dump_folder = absolute_folder(settings.dump_folder);
    VYNFramework::make_dirs(settings.dump_folder + "/");
    // The settings are published before the handler is installed, because a crash right afterwards
    // already runs the upload callback.
    VYNFramework::publish_crash_upload(settings);
    // A repeated call refreshes and publishes the settings but does not install a second handler.
    if (!settings.handler_installed) {
        lumavo::crash::InstallOptions options;
        options.folder = settings.dump_folder;
        options.callback = VYNFramework::upload_crash_dump;
        settings.handler_installed = lumavo::crash::install(options);
    }
    return VYNFramework::SUCCESS;
}

int destroybreakpad() {
    std::lock_guard<std::mutex> lock(g_breakpad_lock);
    VYNFramework::CrashReportSettings& settings = VYNFramework::g_client.crash_report_settings();
    if (settings.handler_installed) {
        lumavo::crash::uninstall();
        // Clearing the flag lets a later initbreakpad install the handler again.
        settings.handler_installed = false;
    }
    return VYNFramework::SUCCESS;
}
