// Two client programs and one super-node program: one publishes its address under a key, the
// other looks the key up, finds the value and sends a message to its owner; the answer returns.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "testing/process/ChildProcess.h"

using lumavo::doubles::ChildProcess;

namespace {

class TwoProcesses : public ::testing::Test {
protected:
    // Programs end last-started first: clients when their input closes,
    // a program started with `by_signal` (the super node) is sent SIGTERM.
    ChildProcess& start(const char* name, const std::vector<std::string>& argv,
                        bool by_signal = false) {
        m_children.push_back({name, std::make_unique<ChildProcess>(argv), by_signal});
        return *m_children.back().process;
    }

    // The port of the super-node program's bootstrap node ("bootstrap 127.0.0.1:<port>").
    static std::string bootstrap_port(ChildProcess& sn) {
        const std::string line = sn.WaitForPrefix("bootstrap ");
        const size_t colon = line.rfind(':');
        return colon == std::string::npos ? std::string() : line.substr(colon + 1);
    }

    void TearDown() override {
        for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
            auto& [name, child, by_signal] = *it;
            if (by_signal) {
                child->Terminate();
            } else {
                child->Wait();
            }
            if (!HasFailure()) continue;
            child->WaitForLine([](const std::string&) { return false; },
                               std::chrono::milliseconds(200));
            for (const std::string& line : child->Lines()) {
                std::fprintf(stderr, "%s| %s\n", name.c_str(), line.c_str());
            }
        }
    }

private:
    struct Child {
        std::string name;
        std::unique_ptr<ChildProcess> process;
        bool by_signal = false;
    };
    std::vector<Child> m_children;
};

}  // namespace

TEST_F(TwoProcesses, OnePublishesTheOtherFindsItAndTheirMessageGoesBothWays) {
    ChildProcess& sn = start("sn", {SUPERNODE_PATH}, true);
    ASSERT_TRUE(sn.Running());
    const std::string port = bootstrap_port(sn);
    ASSERT_FALSE(port.empty());

    ChildProcess& alice =
        start("alice", {VALUE_PEER_PATH, port, "alice", "publish", "alice-phone"});
    ASSERT_EQ(alice.WaitForPrefix("joined "), "joined 0");
    // The publish call's result and its completion callback come from two threads, in either order.
    std::set<std::string> published;
    for (int i = 0; i < 2; ++i)
        published.insert(alice.WaitForLine([](const std::string& line) {
            return line.rfind("publish ", 0) == 0 || line.rfind("published ", 0) == 0;
        }));
    ASSERT_EQ(published, (std::set<std::string>{"publish 0", "published 1 last"}));

    ChildProcess& bob = start("bob", {VALUE_PEER_PATH, port, "bob", "find", "alice-phone"});
    ASSERT_EQ(bob.WaitForPrefix("joined "), "joined 0");
    const std::string found = bob.WaitForPrefix("value 0 ");
    EXPECT_NE(found.find("\"owner\":\"alice\""), std::string::npos) << found;
    EXPECT_NE(found.find("host:UDP:127.0.0.1:"), std::string::npos) << found;
    EXPECT_EQ(bob.WaitForPrefix("value 1"), "value 1 ");
    ASSERT_EQ(bob.WaitForPrefix("send "), "send 0");
    EXPECT_EQ(alice.WaitForPrefix("message "), "message 7 ping");
    EXPECT_EQ(bob.WaitForPrefix("reply"), "reply pong from alice");

    EXPECT_EQ(bob.Wait(), 0);
    EXPECT_EQ(alice.Wait(), 0);
}
