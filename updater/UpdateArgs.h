// The updater's command line: the package URL and its expected SHA-1.
#pragma once

#include <optional>
#include <string>

namespace lumavo::estran {

struct UpdateArgs {
    std::string url;
    std::string digest;
};

// argv[1] and argv[2]; later arguments are ignored. Nothing when either is missing.
std::optional<UpdateArgs> ParseUpdateArgs(int argc, const char* const* argv);

}  // namespace lumavo::estran
