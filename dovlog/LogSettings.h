// dovLog's settings from the per-user key file (in place of the registry), with the registry's
// names and defaults. Values are read with at most 128 bytes: a longer value counts as missing.
#pragma once

#include <string>
#include <vector>

#include "platform/registry/KeyFile.h"

namespace dovlog {

struct LogSettings {
    // The log folder, ending with '/': LogPath, else AppPath + "RunLog/", else empty.
    std::string folder;
    // NMLogServer: an IPv4 address, optionally followed by ':' and a port; empty for none.
    std::string serverText;
    // KeyName1, KeyName2, ... up to the first missing one: "module,level" seeds of the level table.
    std::vector<std::string> seeds;

    static LogSettings Read(const lumavo::registry::KeyFile& keys);
};

}  // namespace dovlog
