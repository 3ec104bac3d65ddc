// What every fake service shares: a record of the calls made ("Login alice secret", one text per
// call: the operation's name and its arguments separated by blanks), results scripted per
// operation, and actions run after an operation (to post the notices a real service would).
// The fakes run on the caller's thread; a mutex guards the record so a test may read it anywhere.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace lumavo::fakebiz {

class FakeScript {
public:
    // The result the operation answers from now on, instead of its default.
    void SetResult(const std::string& operation, int result);
    // Runs after every later call of the operation (on the calling thread, after recording).
    void OnCall(const std::string& operation, std::function<void()> action);

    std::vector<std::string> Calls() const;
    // How often the operation was called.
    int Count(const std::string& operation) const;
    void ClearCalls();

    // For the fakes: records the call, runs its action and answers the scripted or default result.
    int Call(const std::string& operation, const std::vector<std::string>& args, int defaultResult);

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_calls;
    std::map<std::string, int> m_results;
    std::map<std::string, std::function<void()>> m_actions;
};

}  // namespace lumavo::fakebiz
