// The upload of a crash dump to the crash server. initbreakpad prepares it from the settings and
// publishes it through an atomic pointer; the crash handler's callback, inside the signal handler,
// takes the published one and posts the dump with the user name and public address of that moment.
#pragma once

#include "node/CrashReportSettings.h"

namespace VYNFramework {

// The form's file field.
inline constexpr char kCrashDumpField[] = "dump";

// Prepares the upload for `settings` (resolving the host now) and publishes it in place of the
// previous one, which stays alive: a handler may be reading it. Call from one thread at a time.
void publish_crash_upload(const CrashReportSettings& settings);

// The crash handler's callback: posts the dump with the published upload and deletes the file
// afterwards when the settings said so and the server answered 2xx. Async-signal-safe.
void upload_crash_dump(const char* dump_path, const char* id, void* context, bool succeeded);

}  // namespace VYNFramework
