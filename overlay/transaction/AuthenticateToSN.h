// Authenticate_To_SN: the login to a super node; only a successful login makes the node
// connected.
#pragma once

#include "transaction/TransactionTemplate.h"

namespace VYNFramework {

class Client;
struct LogonList;

// Type code 15. Started by Local_Join on a 200 answer (forced for joinVYN, a try for
// tryJoinVYN and reboots), by the base's re-login after 401, and by the value transactions as a
// chain member with a successor. The node's authenticated flag is the token of the one login
// that may run: taken by test-and-set in excute, kept after a success, given back by a failure
// or by the destructor of a login that took it and was not answered with 200. A login that did
// not take the token never clears the flag.
//
// Answers: 200 stores the domain, ISP and public address, connects the node and posts
// {id, 0} (or reports RECONNECTED after a reboot); 410 posts {id, 410, other logons} (or
// reports REMOTE_LOGON after a reboot and goes back to INITIAL), also when the answer lists
// no logons; any other status posts {0, status}. With an undispatched successor the outcome is
// handed to it as its activate code instead, also when the login cannot be sent at all.
class Authenticate_To_SN : public Transaction_Template<VYN_Param_Authenticate> {
public:
    Authenticate_To_SN() { set_origin(ORIGIN_LOCAL); }
    ~Authenticate_To_SN() override;

    std::string get_name() const override { return "Authenticate_To_SN"; }
    int handle_timeout() override;
    int excute() override;
    int on_response_ack(VYNPMessage* message) override;
    int on_ack(VYNPMessage* message) override;
    int check_state(LocalNode* node) override;

    virtual int on_login_success(VYNPMessage* message);
    virtual int on_login_conflict(VYNPMessage* message);
    virtual int on_login_failure(VYNPMessage* message);

private:
    // True when the outcome goes to the join waiter: no successor, or one already dispatched.
    bool reports_to_waiter() const;
    // Dispatches the successor with `code` as its activate code.
    void hand_over(int code);
    // Builds and sends the login request; a result code.
    int send_login();
    // Gives the token back when this login holds it.
    void release_token(Client& client);
    // Stores what the 200 answer's JSON reports.
    void store_login_info(Client& client, const VYNPMessage& message);
    uint32_t own_id() const;

    bool m_success = false;      // a 200 answer was handled
    bool m_holds_token = false;  // this login set the authenticated flag
};

}  // namespace VYNFramework
