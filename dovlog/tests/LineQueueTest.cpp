/*
 * Tests the queue on a single thread: its bound, the notice for a dropped line, and closing.
 */
#include <gtest/gtest.h>

#include "dovlog/LineQueue.h"
#include "dovlog/tests/TestSupport.h"

namespace dovlog {
namespace {

TEST(DovLogLineQueue, BeyondTheBoundTheOldestLineGoesWithANotice) {
    FILE* console = std::tmpfile();
    LineQueue queue(3, console);
    for (const char* line : {"a", "b", "c"}) queue.Push(line);
    EXPECT_EQ(test::Contents(console), "");
    queue.Push("d");
    // The size in the notice includes the new line: 4 against a bound of 3.
    EXPECT_EQ(test::Contents(console), "size[4]>max_size[3]\n");
    EXPECT_EQ(queue.Size(), 3u);
    std::string line;
    std::vector<std::string> left;
    while (queue.TryPop(line)) left.push_back(line);
    EXPECT_EQ(left, (std::vector<std::string>{"b", "c", "d"}));

    queue.Push("e");
    queue.Close();
    // Line "e" is still queued, yet the result is false: closing goes before waiting lines.
    EXPECT_FALSE(queue.WaitPop(line));  // closed: the sender stops waiting
    std::fclose(console);
}

}  // namespace
}  // namespace dovlog
