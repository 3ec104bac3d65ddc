// The command-line front that stands in for a tool's dialog (a tool started without any of these
// options shows its dialog):
//   --send               the dialog's send button ("发送" / "提交")
//   --cancel             its cancel button ("不发送" / "取消")
//   --description=TEXT   the description box
//   --no-restart         the restart box cleared (Gallith only)
// These are taken out; every other argument stays, in order, joined by one blank.
#pragma once

#include <string>
#include <vector>

namespace lumavo::tools {

struct FrontArgs {
    bool send = false;
    bool cancel = false;
    bool noRestart = false;
    std::string description;
    std::string rest;   // the remaining command line
    std::string error;  // not empty when the front was misused
    bool given = false;  // any front option was given
};

// `args` without the program name; --no-restart is taken only with `allowNoRestart`. Gives an
// error when both or neither of --send and --cancel are given.
FrontArgs ParseFrontArgs(const std::vector<std::string>& args, bool allowNoRestart);

}  // namespace lumavo::tools
