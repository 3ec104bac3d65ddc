// Where the socket of a window class lives: $XDG_RUNTIME_DIR/lumavo/<class>.sock. The folder is
// created with mode 0700 and used only while it belongs to this user and nobody else may enter it.
#pragma once

#include <optional>
#include <string>

namespace lumavo::ipc {

// $XDG_RUNTIME_DIR/lumavo, created when missing; nothing when XDG_RUNTIME_DIR is unset or not
// absolute, or the folder cannot be made or is not private to this user.
std::optional<std::string> RuntimeFolder();

// The socket path of `className` in `folder`; nothing for an empty class name, one holding "/" or
// a control character, or a path too long for a Unix socket address.
std::optional<std::string> ClassSocketPath(const std::string& folder, const std::string& className);

}  // namespace lumavo::ipc
