// A SIP peer and registrar for tests, on raw SIP texts over UDP on 127.0.0.1 (port 0 lets the
// system choose). It records every message it receives and answers by script:
// - INVITE: the scripted statuses in order (default 100, 180, 200 with an SDP answer); a script
//   without a final status stays silent after its provisional ones;
// - ACK: recorded; CANCEL: 200, then 487 for the INVITE; BYE: 200;
// - REGISTER: 200, 403, or a digest challenge (401) whose answer is checked against the password
//   (200 when right, 403 when wrong).
// It can also call (Invite), cancel its call (Cancel) and end the current dialog (Bye); it
// acknowledges the final answers to its INVITE.
//
// One thread serves the socket; tests ask and wait through the methods. The destructor stops and
// joins the thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>

#include "testing/sippeer/SipText.h"

namespace lumavo::doubles {

class SipPeerDouble {
public:
    enum class Registrar { Accept, Challenge, Forbid };

    explicit SipPeerDouble(std::string user = "peer");
    ~SipPeerDouble();
    SipPeerDouble(const SipPeerDouble&) = delete;
    SipPeerDouble& operator=(const SipPeerDouble&) = delete;

    bool Listening() const { return m_socket >= 0; }
    uint16_t Port() const { return m_port; }
    std::string Contact() const;  // "peer@127.0.0.1:PORT"

    void SetInviteScript(std::vector<int> statuses);
    void SetAnswerSdp(std::string sdp);
    void SetRegistrar(Registrar mode, std::string password = "");

    // Calls USER at 127.0.0.1:port with the SDP offer.
    void Invite(const std::string& user, uint16_t port, const std::string& sdp);
    void Cancel();
    // Ends the current dialog (the call it answered or the call it made).
    void Bye();

    std::vector<SipMessage> Received() const;
    // Waits until a received message satisfies `match`; returns it (empty text on time-out).
    SipMessage WaitFor(const std::function<bool(const SipMessage&)>& match,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10));
    SipMessage WaitForRequest(const std::string& method,
                              std::chrono::milliseconds timeout = std::chrono::seconds(10));
    SipMessage WaitForResponse(const std::string& method, int status,
                               std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    struct Dialog {
        bool active = false;
        bool outgoing = false;  // this peer sent the INVITE
        std::string callId, localTag, remoteTag, localUri, remoteUri, remoteTarget;
        int cseq = 1;
        sockaddr_in remote{};
        SipMessage invite;  // the INVITE it received (answering side)
        std::string branch;  // of its INVITE (calling side)
    };

    void Run();
    void Handle(const SipMessage& message, const sockaddr_in& from);
    void HandleRequest(const SipMessage& message, const sockaddr_in& from);
    void HandleResponse(const SipMessage& message, const sockaddr_in& from);
    void HandleRegister(const SipMessage& message, const sockaddr_in& from);
    void Reply(const SipMessage& request, const sockaddr_in& to, int status, const std::string& reason,
               const std::string& toTag = "", const std::string& extra = "",
               const std::string& body = "");
    void Send(const std::string& text, const sockaddr_in& to);
    std::string NewTag();

    std::string m_user;
    int m_socket = -1;
    int m_wakeFd = -1;
    uint16_t m_port = 0;
    std::thread m_thread;

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<SipMessage> m_received;
    std::vector<int> m_inviteScript{100, 180, 200};
    std::string m_answerSdp;
    Registrar m_registrar = Registrar::Accept;
    std::string m_password;
    Dialog m_dialog;
    int m_counter = 0;
    bool m_stop = false;
};

}  // namespace lumavo::doubles
