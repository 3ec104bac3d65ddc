// The agent fixture on the scripted stack: a fresh model for every test.
#pragma once

#include "agent/tests/AgentTestSupport.h"
#include "platform/sipstack/script/ScriptStack.h"

namespace morvik::test {

class AgentTest : public AgentFixture {
protected:
    AgentTest() { Stack().Reset(); }

    sipstack::script::ScriptStack& Stack() { return sipstack::script::ScriptStack::Instance(); }
    // Drains the stack's events and returns what the callbacks recorded.
    std::vector<std::string> Delivered() {
        EXPECT_TRUE(Stack().Drain());
        return Recorded();
    }
};

}  // namespace morvik::test
