/*
 * Copies the first two command-line arguments as they are, without checking the form of either.
 */
#include "updater/UpdateArgs.h"

namespace lumavo::estran {

std::optional<UpdateArgs> ParseUpdateArgs(int argc, const char* const* argv) {
    if (argc < 3 || argv == nullptr || argv[1] == nullptr || argv[2] == nullptr) return std::nullopt;
    return UpdateArgs{argv[1], argv[2]};
}

}  // namespace lumavo::estran
