// A presence server for tests: one VYNP node on 127.0.0.1 (a port the system picks) that answers
// every custom message with 200 and reads it as a UCS text: "UCS", one digit, a JSON text (read
// to its end) and the credential appended to it. It records every text with its time, accepts
// token logins (UCS8) and heartbeats (UCS7) carrying a known token, answers digest logins (UCS4)
// with a message UCS5{"status":..} to the client, and tells a text without a valid credential
// UCS6{"status":"-1"}. Several may run in one test.
//
// The node's thread answers and sends; the test thread configures and reads at any time. Nothing
// is printed or logged.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "testing/supernode/SuperNodeDouble.h"

namespace lumavo::doubles {

class PresenceServerDouble {
public:
    struct Account {
        std::string number;    // the user number ("id", "mobile")
        std::string password;  // for the digest login
        std::string token;     // for the token login and the appended credential
        std::string uid;       // sent back in UCS5
    };
    // One text received.
    struct Text {
        SnClock::time_point time;
        int kind = -1;               // the digit after "UCS", -1 when the text is not a UCS text
        std::string json;            // the JSON part as received
        std::string number;          // "id" or "mobile" of the JSON
        bool credential_ok = false;  // the appended credential is a known token
    };

    PresenceServerDouble();
    bool Ready() const { return m_node.Ready(); }
    uint16_t Port() const { return m_node.Port(kNode); }
    // The record value under which the server is published ("udp:127.0.0.1:<port>").
    std::string RecordValue() const;

    void AddAccount(const Account& account);
    // Where the server's own messages (UCS5, UCS6) go.
    void SetClient(const std::string& ip, uint16_t port);
    // A silent server answers nothing and records nothing.
    void SetSilent(bool silent);

    std::vector<Text> Texts() const;
    // Texts of `kind` received.
    size_t Count(int kind) const;
    // Messages the server sent to the client (UCS5, UCS6), in order.
    std::vector<std::string> Sent() const;

private:
    static constexpr int kNode = SuperNodeDouble::kRemotePeer;

    void OnText(const VYNFramework::VYNPMessage& request);
    // The reply of a digest login for `number` with `digest`.
    std::string DigestAnswer(const std::string& number, const std::string& digest) const;
    bool KnownToken(const std::string& credential) const;
    void Push(const std::string& text);

    mutable std::mutex m_mutex;
    std::vector<Account> m_accounts;  // guarded by m_mutex
    std::vector<Text> m_texts;        // guarded by m_mutex
    std::vector<std::string> m_sent;  // guarded by m_mutex
    std::string m_client_ip;          // guarded by m_mutex
    uint16_t m_client_port = 0;       // guarded by m_mutex
    SuperNodeDouble m_node;           // last: its thread stops before the rest goes
};

}  // namespace lumavo::doubles
