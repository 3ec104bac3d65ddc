// Transaction_Template: a transaction whose parameter has the kind's own class P.
#pragma once

#include "transaction/Transaction.h"

namespace VYNFramework {

// Starts with a default P. The base deletes the parameter; the typed pointer names the same
// object.
template <class P>
class Transaction_Template : public Transaction {
public:
    Transaction_Template() : m_typed(new P()) { m_param = m_typed; }
    ~Transaction_Template() override = default;

    // Deletes the current parameter, takes `param` (owned) and calls on_param_set with it.
    void set_param(P* param) {
        if (m_typed != param) delete m_typed;
        m_typed = param;
        m_param = param;
        on_param_set(param);
    }
    P* get_param() const { return m_typed; }

    bool adopt_param(VYN_Param* param) override {
        P* typed = dynamic_cast<P*>(param);
        if (typed == nullptr) return false;
        set_param(typed);
        return true;
    }

private:
    P* m_typed;  // the same object as Transaction's parameter
};

}  // namespace VYNFramework
