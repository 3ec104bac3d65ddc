/*
 * Keeps a fake's call record and scripted answers behind one mutex. SetResult and OnCall store
 * what a test wants, Call writes the record line and looks both up by operation name, and Calls
 * and Count read the lines back.
 */
#include "testing/fakebiz/FakeScript.h"

namespace lumavo::fakebiz {

void FakeScript::SetResult(const std::string& operation, int result) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_results[operation] = result;
}

void FakeScript::OnCall(const std::string& operation, std::function<void()> action) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_actions[operation] = std::move(action);
}

std::vector<std::string> FakeScript::Calls() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
}

int FakeScript::Count(const std::string& operation) const {
    std::lock_guard<std::mutex> guard(m_lock);
    int count = 0;
    for (const std::string& call : m_calls) {
        // The blank keeps longer names apart: Count("RegisterAccount") takes "RegisterAccount 100
        // pw" but not "RegisterAccountBasic 100 pw".
        if (call == operation || call.rfind(operation + " ", 0) == 0) ++count;
    }
    return count;
}

void FakeScript::ClearCalls() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.clear();
}

int FakeScript::Call(const std::string& operation, const std::vector<std::string>& args,
                     int defaultResult) {
    std::function<void()> action;
    int result = defaultResult;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::string line = operation;
        for (const std::string& arg : args) line += " " + arg;
        m_calls.push_back(line);
        auto found = m_results.find(operation);
        if (found != m_results.end()) result = found->second;
        auto act = m_actions.find(operation);
        if (act != m_actions.end()) action = act->second;
    }
    // The copy runs after the guard is released, since an action may use this script again and
    // std::mutex is not recursive. The result is already read, so a SetResult made by the action
    // counts from the next call on.
    if (action) action();
    return result;
}

}  // namespace lumavo::fakebiz
