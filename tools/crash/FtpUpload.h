// One FTP upload attempt of a report archive to "<address>/<escaped archive name>" (ftp only),
// with the user name and password of the settings; libcurl's result code (0 success).
#pragma once

#include <string>

#include "tools/crash/UploadSettings.h"

namespace lumavo::gallith {

struct FtpOptions {
    long connectTimeoutSeconds = 30;
    // The attempt fails when less than one byte per second moves for this long.
    long stallSeconds = 60;
};

// CURLE_READ_ERROR when the archive cannot be read, CURLE_URL_MALFORMAT when the URL would pass
// kMaxUploadUrl characters; neither contacts the server.
int FtpUploadFile(const std::string& archivePath, const FtpUploadSettings& settings,
                  const FtpOptions& options);

}  // namespace lumavo::gallith
