/*
 * Checks how the command-line front is split from the remaining arguments, and which combinations
 * give an error.
 */
#include <gtest/gtest.h>

#include "tools/common/FrontArgs.h"

namespace lumavo::tools {
namespace {

TEST(FrontArgs, TakesOutTheFrontsOptionsAndJoinsTheRest) {
    // The second equals sign belongs to the description, and the two foreign arguments are joined
    // although front options stood between them.
    FrontArgs f = ParseFrontArgs({"-type=suggest", "--send", "--description=a b=c", "x"}, true);
    EXPECT_TRUE(f.send);
    EXPECT_FALSE(f.cancel);
    EXPECT_EQ(f.description, "a b=c");
    EXPECT_EQ(f.rest, "-type=suggest x");
    EXPECT_EQ(f.error, "");

    f = ParseFrontArgs({"--cancel", "--no-restart"}, true);
    EXPECT_TRUE(f.cancel && f.noRestart);
    EXPECT_EQ(f.rest, "");

    // Where the option isn't allowed, it is kept like any foreign argument.
    f = ParseFrontArgs({"--cancel", "--no-restart"}, false);
    EXPECT_FALSE(f.noRestart);
    EXPECT_EQ(f.rest, "--no-restart");

    // Without any front option the tool shows its dialog.
    EXPECT_FALSE(ParseFrontArgs({"-type=suggest"}, true).given);
    // A description or --no-restart alone also counts as using the front, even without a button.
    EXPECT_TRUE(ParseFrontArgs({"--description=x"}, true).given);
    EXPECT_TRUE(ParseFrontArgs({"--no-restart"}, true).given);

    EXPECT_EQ(ParseFrontArgs({}, true).error, "nothing sent: give --send or --cancel");
    EXPECT_EQ(ParseFrontArgs({"--send", "--cancel"}, true).error,
              "give only one of --send and --cancel");
}

}  // namespace
}  // namespace lumavo::tools
