/*
 * Sorts the arguments into front options and the rest in one pass, then checks that exactly one of
 * the two buttons was chosen.
 */
#include "tools/common/FrontArgs.h"

namespace lumavo::tools {

FrontArgs ParseFrontArgs(const std::vector<std::string>& args, bool allowNoRestart) {
    static const std::string kDescription = "--description=";
    FrontArgs front;
    for (const std::string& arg : args) {
        if (arg == "--send") {
            front.send = true;
        } else if (arg == "--cancel") {
            front.cancel = true;
        } else if (arg == "--no-restart" && allowNoRestart) {
            front.noRestart = true;
        } else if (arg.rfind(kDescription, 0) == 0) {
            // The text runs to the end of the argument, further equals signs included; a repeated
            // option replaces the earlier text.
            front.description = arg.substr(kDescription.size());
        } else {
            if (!front.rest.empty()) front.rest += ' ';
            front.rest += arg;
            // Skips the line that sets given, which only front options may reach.
            continue;
        }
        front.given = true;
    }
    // Equal flags mean both or neither. The error is therefore also set when no front option was
    // given at all.
    if (front.send == front.cancel) {
        front.error = front.send ? "give only one of --send and --cancel"
                                 : "nothing sent: give --send or --cancel";
    }
    return front;
}

}  // namespace lumavo::tools
