// The archive of a report: a plain zip file (minizip over zlib), one entry per file in list
// order, named by the file's bare name, with the given entry comment, deflate at zlib's default
// level, internal and external attributes 128, the file's creation time (else its modification
// time) as local time, no extra fields and no archive comment. Files are streamed in blocks of
// 1024 bytes.
//
// The size pass (GetTotalFileSize) fixes what is packed: each file is read up to its size from
// that pass, so a log that grows meanwhile is packed as it was then; one that shrank or
// vanished is packed as it now is. A file left out by the size pass is left out here too.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace lumavo::tools {

struct CompressOptions {
    std::string entryComment;
    // Called between the size pass and the packing pass (tests change files there).
    std::function<void()> afterSizePass;
};

// Builds the archive at `archivePath`, replacing an earlier file; the archive is the owner's alone
// (mode 0600, whatever the earlier file's mode was). False when the archive cannot
// be created or closed, or an entry cannot be opened, written or closed.
bool CompressFiles(const std::string& archivePath, const std::vector<std::string>& paths,
                   const CompressOptions& options);

}  // namespace lumavo::tools
