/*
 * Splits a command line at white space into verb and arguments; a blank line gives an empty verb.
 */
#include "testing/mediapeer/PeerCommands.h"

#include <sstream>

namespace mediapeer {

PeerCommand ParseCommand(const std::string& line) {
    std::istringstream in(line);
    PeerCommand command;
    in >> command.verb;
    for (std::string word; in >> word;) command.args.push_back(word);
    return command;
}

}  // namespace mediapeer
