/*
 * Splits a crash upload into a preparation step in normal running and a small sending step for the
 * crash handler. Allocation and form building happen in the first; the second only loads a
 * pointer, sends and perhaps deletes the dump. The atomic pointer is the handover between them.
 */
#include "services/CrashUpload.h"

#include <unistd.h>

#include <atomic>
#include <memory>
#include <vector>

#include "node/Client.h"
#include "platform/crash/FormPost.h"

namespace VYNFramework {
namespace {

// The library's version ":" revision, sent as "vynver".
constexpr char kLibraryVersionText[] = "2.1.2.0:1487:6651";

// Filled completely before it is published and not changed afterwards, as the handler may read it
// at any moment.
struct PreparedUpload {
    std::unique_ptr<const lumavo::crash::FormPost> post;
    bool delete_after_upload = false;
};

std::atomic<const PreparedUpload*> g_published_upload{nullptr};
// Every prepared upload stays alive for the life of the library; publish_crash_upload's caller
// serialises the writes.
std::vector<std::unique_ptr<PreparedUpload>> g_prepared_uploads;

}  // namespace

void publish_crash_upload(const CrashReportSettings& settings) {
    lumavo::crash::FormPost::Request request;
    request.host = settings.host;
    request.port = settings.port;
    request.fields = {
        {"prod", settings.product},
        {"user", "", g_client.user_name_field(), Node::kNameSize},
        {"ver", settings.version},
        {"vynver", kLibraryVersionText},
        {"ip", "", g_client.public_address_text(), Client::kPublicAddressSize},
    };
    request.file_field = kCrashDumpField;
    auto upload = std::make_unique<PreparedUpload>();
    upload->post = lumavo::crash::FormPost::Prepare(request);
    upload->delete_after_upload = settings.delete_after_upload == 1;
    // The release store pairs with the acquire load in upload_crash_dump, so a handler that sees
    // the pointer also sees the finished fields.
    g_published_upload.store(upload.get(), std::memory_order_release);
    g_prepared_uploads.push_back(std::move(upload));
}

void upload_crash_dump(const char* dump_path, const char*, void*, bool) {
    const PreparedUpload* upload = g_published_upload.load(std::memory_order_acquire);
    if (upload == nullptr || upload->post == nullptr) return;
    const int status = upload->post->Send(dump_path);
    // A status of 204 deletes the dump; 302 keeps it.
    if (upload->delete_after_upload && status >= 200 && status < 300) ::unlink(dump_path);
}

}  // namespace VYNFramework
