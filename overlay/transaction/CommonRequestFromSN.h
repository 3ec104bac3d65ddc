// CommonRequst_From_SN: a command that a super node sends to the client.
#pragma once

#include <string>

#include "transaction/OneShotTransaction.h"

namespace VYNFramework {

// Type code 18, made by the router for each new CommonRequest request from a current super
// node, with the request, the sender's address and the wrap flag. The command (JSON with
// "param", "ip", "port", "session") is carried out only when it names this client's public
// address and current session; the answer's status is 200, or 400 plus the command's result.
// Needs PCONNECTED (a command in another state gets no answer). The answer is repeated on the
// schedule until acknowledged; a repeated request is answered from the first answer, never
// carried out again.
class CommonRequst_From_SN : public One_Shot_Transaction<VYN_Param_Common_Request> {
public:
    static constexpr int kReplySize = 2800;

    CommonRequst_From_SN() { set_origin(ORIGIN_REMOTE); }

    std::string get_name() const override { return "CommonRequst_From_SN"; }
    int excute() override;
    int check_recursion() override;
    int check_state(LocalNode* node) override;

    // Checks the target and runs the command; `reply` receives the application's answer text.
    virtual int handle_command(int type, const std::string& text, std::string& reply);
    virtual int run_application_command(int type, const std::string& param, std::string& reply);

protected:
    bool resend_flood() const override { return false; }

private:
    bool m_answered = false;  // the send buffer holds the answer
};

}  // namespace VYNFramework
