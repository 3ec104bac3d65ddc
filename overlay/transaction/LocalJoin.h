// Local_Join: joins one super node; on success the login to it follows.
#pragma once

#include "transaction/LocalJoinBase.h"

namespace VYNFramework {

// Type code 2. Started by the join choice (one or several in parallel) and by itself on a
// redirect (302 with a next hop). A 200 answer makes the responder a candidate and starts
// Authenticate_To_SN, which posts the join result; other answers and the time-out post it here.
// A chain of redirects ends after kMaxRedirects with NO_SN.
class Local_Join : public Local_Join_Base {
public:
    static constexpr int kMaxRedirects = VYN_Param::kMaxRedirects;

    std::string get_name() const override { return "Local_Join"; }

    // How many redirects led to this join (0 for a join the choice started).
    void set_redirects(int redirects) { m_redirects = redirects; }
    int get_redirects() const { return m_redirects; }

protected:
    int build(VYNPMessage* message, uint32_t id) override;
    void on_answer(Client& client, VYNPMessage& message) override;
    int expire() override;

private:
    // The login toward this join's super node.
    void start_login(Client& client);
    // A new join toward the first peer of the redirect; false when there is none to follow.
    bool redirect(Client& client, const VYNPMessage& message);

    int m_redirects = 0;
};

}  // namespace VYNFramework
