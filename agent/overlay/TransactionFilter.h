// Matches overlay answers to the one transaction a caller waits for. The overlay gives the
// transaction id only when its call returns and may answer on its own threads before that:
// answers that come while the id is not known yet are kept and handed over with it. Answers of
// any other transaction are dropped. Not locked: the owner guards it with its own mutex.
#pragma once

#include <utility>
#include <vector>

namespace morvik {

template <typename Answer>
class TransactionFilter {
public:
    // A new transaction is being started: earlier transactions no longer match.
    void Starting() {
        m_state = State::kStarting;
        m_early.clear();
    }
    // The id the overlay gave; returns the answers of that id that came before.
    std::vector<Answer> Started(unsigned id) {
        std::vector<Answer> early;
        for (auto& [answerId, answer] : m_early)
            if (answerId == id) early.push_back(std::move(answer));
        m_early.clear();
        m_state = State::kKnown;
        m_id = id;
        return early;
    }
    // No transaction: every later answer is dropped.
    void Stop() {
        m_state = State::kIdle;
        m_early.clear();
    }
    // True when the answer belongs to the current transaction; while the id is not known yet
    // the answer is kept for Started (false).
    bool Accept(unsigned id, const Answer& answer) {
        if (m_state == State::kKnown) return id == m_id;
        if (m_state == State::kStarting && m_early.size() < kMaxEarly)
            m_early.emplace_back(id, answer);
        return false;
    }

private:
    enum class State { kIdle, kStarting, kKnown };
    static constexpr size_t kMaxEarly = 64;
    State m_state = State::kIdle;
    unsigned m_id = 0;
    std::vector<std::pair<unsigned, Answer>> m_early;
};

}  // namespace morvik
