// The mediapeer's command lines: "call CONTACT [MODE]", "answer", "hangup", "counters", "quit".
#pragma once

#include <string>
#include <vector>

namespace mediapeer {

struct PeerCommand {
    std::string verb;
    std::vector<std::string> args;
};

PeerCommand ParseCommand(const std::string& line);

}  // namespace mediapeer
