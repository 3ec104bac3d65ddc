/*
 * Plays one SIP phone and a small registrar on a loopback UDP socket. The object's thread
 * receives, parses, answers and records each message; the test's thread places or ends calls and
 * waits on the record. m_dialog holds a single call: an incoming INVITE and Invite both replace
 * it. Incoming calls are answered at once from the script, outgoing ones are carried on by
 * HandleResponse, which sends the ACK. m_mutex guards the dialog, the settings, the tag counter
 * and the record, and the private handlers run with it held.
 */
#include "testing/sippeer/SipPeerDouble.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace lumavo::doubles {
namespace {

// Realm and nonce are fixed, so HandleRegister can compute the expected digest without remembering
// which challenge it sent.
constexpr const char* kRealm = "lumavo";
constexpr const char* kNonce = "5e0c1d2b";
constexpr size_t kDatagramMax = 65535;

const char* ReasonOf(int status) {
    switch (status) {
    case 100: return "Trying";
    case 180: return "Ringing";
    case 200: return "OK";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 486: return "Busy Here";
    case 487: return "Request Terminated";
    case 488: return "Not Acceptable Here";
    case 603: return "Decline";
    default: return "Status";
    }
}

// Offers PCMU two ports above the SIP port, 40002 for 40000. No socket is opened for that audio
// here.
std::string DefaultAnswer(uint16_t port) {
    return "v=0\r\no=peer 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
           "m=audio " + std::to_string(port + 2) + " RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
}

}  // namespace

SipPeerDouble::SipPeerDouble(std::string user) : m_user(std::move(user)) {
    m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // Port 0 in the address lets the system choose, and getsockname reads the choice back. On
    // failure no thread starts.
    if (m_socket < 0 || bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (m_socket >= 0) close(m_socket);
        m_socket = -1;
        return;
    }
    m_port = ntohs(address.sin_port);
    m_answerSdp = DefaultAnswer(m_port);
    m_wakeFd = eventfd(0, EFD_CLOEXEC);
    m_thread = std::thread([this] { Run(); });
}

SipPeerDouble::~SipPeerDouble() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set before the wake-up is written, so that the woken thread is sure to see it.
        m_stop = true;
    }
    if (m_wakeFd >= 0) {
        uint64_t one = 1;
        (void)!write(m_wakeFd, &one, sizeof(one));
    }
    // The thread must be gone before the descriptors it polls are closed.
    if (m_thread.joinable()) m_thread.join();
    if (m_socket >= 0) close(m_socket);
    if (m_wakeFd >= 0) close(m_wakeFd);
}

// Gives no "sip:" scheme; the callers put it in front.
std::string SipPeerDouble::Contact() const {
    return m_user + "@127.0.0.1:" + std::to_string(m_port);
}

// Used from the next INVITE on. A script of 100, 180, 200 sends all three one after the other,
// without a pause.
void SipPeerDouble::SetInviteScript(std::vector<int> statuses) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_inviteScript = std::move(statuses);
}

void SipPeerDouble::SetAnswerSdp(std::string sdp) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answerSdp = std::move(sdp);
}

void SipPeerDouble::SetRegistrar(Registrar mode, std::string password) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_registrar = mode;
    m_password = std::move(password);
}

// The caller must hold m_mutex for the counter. Port 5070 and count 3 give "t5070x3"; the port
// keeps the tags of two running peers apart.
std::string SipPeerDouble::NewTag() {
    std::string tag = "t";
    tag.append(std::to_string(m_port)).append("x").append(std::to_string(++m_counter));
    return tag;
}

void SipPeerDouble::Send(const std::string& text, const sockaddr_in& to) {
    sendto(m_socket, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
}

void SipPeerDouble::Run() {
    std::vector<char> buffer(kDatagramMax);
    for (;;) {
        pollfd fds[2] = {{m_socket, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        {
            // Checked before the socket, so a stop wins over waiting datagrams.
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop) return;
        }
        if (!(fds[0].revents & POLLIN)) continue;
        sockaddr_in from{};
        socklen_t length = sizeof(from);
        ssize_t n = recvfrom(m_socket, buffer.data(), buffer.size(), 0,
                             reinterpret_cast<sockaddr*>(&from), &length);
        if (n <= 0) continue;
        SipMessage message;
        // A datagram that does not parse is neither answered nor recorded.
        if (!ParseSipMessage(std::string(buffer.data(), static_cast<size_t>(n)), &message)) continue;
        std::lock_guard<std::mutex> lock(m_mutex);
        // Handled before it is recorded: a test that finds an INVITE in the record knows that the
        // scripted replies were already sent.
        Handle(message, from);
        m_received.push_back(message);
        m_cv.notify_all();
    }
}

void SipPeerDouble::Handle(const SipMessage& message, const sockaddr_in& from) {
    if (message.request)
        HandleRequest(message, from);
    else
        HandleResponse(message, from);
}

// A response must repeat the request's Via lines in order, and its From, Call-ID and CSeq, for the
// sender to match it. Each header line in extra must bring its own line end.
void SipPeerDouble::Reply(const SipMessage& request, const sockaddr_in& to, int status,
                          const std::string& reason, const std::string& toTag,
                          const std::string& extra, const std::string& body) {
    std::string text = "SIP/2.0 " + std::to_string(status) + " " + reason + "\r\n";
    for (const std::string& via : request.Headers("Via")) text += "Via: " + via + "\r\n";
    text += "From: " + request.Header("From") + "\r\n";
    std::string toValue = request.Header("To");
    // A request within a call already carries our tag, and a second one would make the header
    // invalid.
    if (!toTag.empty() && SipParam(toValue, "tag").empty()) toValue += ";tag=" + toTag;
    text += "To: " + toValue + "\r\n";
    text += "Call-ID: " + request.Header("Call-ID") + "\r\n";
    text += "CSeq: " + request.Header("CSeq") + "\r\n";
    text += extra;
    if (!body.empty()) text += "Content-Type: application/sdp\r\n";
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    Send(text, to);
}

void SipPeerDouble::HandleRequest(const SipMessage& message, const sockaddr_in& from) {
    const std::string& method = message.method;
    std::string contact = "Contact: <sip:" + Contact() + ">\r\n";
    if (method == "INVITE") {
        m_dialog = Dialog();
        m_dialog.active = true;
        m_dialog.callId = message.Header("Call-ID");
        m_dialog.localTag = NewTag();
        m_dialog.remoteTag = SipParam(message.Header("From"), "tag");
        // The caller's To is our side and its From the other, so Bye can write its headers the
        // same way for calls in either direction.
        m_dialog.localUri = SipUri(message.Header("To"));
        m_dialog.remoteUri = SipUri(message.Header("From"));
        m_dialog.remoteTarget = SipUri(message.Header("Contact"));
        m_dialog.remote = from;
        // Kept whole because a later CANCEL makes us answer this INVITE, not the CANCEL.
        m_dialog.invite = message;
        for (int status : m_inviteScript) {
            bool final = status >= 200;
            // All replies share one tag, except 100, which has none. Only 200 accepts the call, so
            // it alone brings Contact and the SDP.
            Reply(message, from, status, ReasonOf(status), status > 100 ? m_dialog.localTag : "",
                  status == 200 ? contact : "", status == 200 ? m_answerSdp : "");
            // A script of 180, 486 ends the call here; one of just 180 leaves it ringing until a
            // CANCEL or BYE comes.
            if (final && status != 200) m_dialog.active = false;
        }
    } else if (method == "CANCEL") {
        // CANCEL is a request of its own and gets its own 200; the 487 below then closes the
        // INVITE.
        Reply(message, from, 200, "OK");
        if (m_dialog.active && !m_dialog.outgoing) {
            Reply(m_dialog.invite, m_dialog.remote, 487, ReasonOf(487), m_dialog.localTag);
            m_dialog.active = false;
        }
    } else if (method == "BYE") {
        Reply(message, from, 200, "OK");
        m_dialog.active = false;
    } else if (method == "REGISTER") {
        HandleRegister(message, from);
    } else if (method != "ACK") {
        // SIP never answers an ACK. Any other method, such as OPTIONS, gets a plain 200.
        Reply(message, from, 200, "OK");
    }
}

void SipPeerDouble::HandleRegister(const SipMessage& message, const sockaddr_in& from) {
    std::string expires = message.Header("Expires");
    // The binding is confirmed as asked: Contact and Expires go back unchanged.
    std::string extra = "Contact: " + message.Header("Contact") + "\r\n";
    if (!expires.empty()) extra += "Expires: " + expires + "\r\n";
    if (m_registrar == Registrar::Forbid) return Reply(message, from, 403, ReasonOf(403), NewTag());
    if (m_registrar == Registrar::Accept) return Reply(message, from, 200, "OK", NewTag(), extra);
    // What remains is the mode with a password: a first REGISTER without credentials gets the
    // challenge, and the client repeats it with a digest.
    std::string authorization = message.Header("Authorization");
    if (authorization.empty()) {
        return Reply(message, from, 401, ReasonOf(401), NewTag(),
                     std::string("WWW-Authenticate: Digest realm=\"") + kRealm + "\", nonce=\"" +
                         kNonce + "\", algorithm=MD5\r\n");
    }
    std::string user = SipParam(authorization, "username");
    std::string uri = SipParam(authorization, "uri");
    std::string ha1 = Md5Hex(user + ":" + kRealm + ":" + m_password);
    std::string ha2 = Md5Hex("REGISTER:" + uri);
    std::string qop = SipParam(authorization, "qop");
    // Digest authentication hashes the nonce count and client nonce in as well when qop is given;
    // without qop the older, shorter form applies.
    std::string expected =
        qop.empty() ? Md5Hex(ha1 + ":" + kNonce + ":" + ha2)
                    : Md5Hex(ha1 + ":" + kNonce + ":" + SipParam(authorization, "nc") + ":" +
                             SipParam(authorization, "cnonce") + ":" + qop + ":" + ha2);
    // The expected value is built on kNonce, so the nonce the client names must be that one too.
    bool right = SipParam(authorization, "nonce") == kNonce &&
                 SipParam(authorization, "response") == expected;
    if (right)
        Reply(message, from, 200, "OK", NewTag(), extra);
    else
        Reply(message, from, 403, ReasonOf(403), NewTag());
}

void SipPeerDouble::HandleResponse(const SipMessage& message, const sockaddr_in& from) {
    // Only final answers to our own INVITE need an ACK. Provisional ones and those to BYE or
    // CANCEL are merely recorded.
    if (message.method != "INVITE" || message.status < 200 || !m_dialog.outgoing) return;
    std::string toTag = SipParam(message.Header("To"), "tag");
    std::string cseq = message.Header("CSeq");
    // atoi stops at the space, so "1 INVITE" gives 1; the ACK must carry the INVITE's number.
    int number = std::atoi(cseq.c_str());
    // The ACK for a 200 is a transaction of its own, with a new branch, sent to the Contact the
    // other side gave. For a refusal it belongs to the INVITE's transaction and repeats that
    // request's URI and branch. A 200 without a Contact falls back to the URI called.
    std::string target = message.status == 200 ? SipUri(message.Header("Contact")) : m_dialog.remoteUri;
    if (target.empty()) target = m_dialog.remoteUri;
    std::string branch = message.status == 200 ? "z9hG4bK" + NewTag() : m_dialog.branch;
    std::string text = "ACK " + target + " SIP/2.0\r\n";
    text += "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(m_port) + ";branch=" + branch + "\r\n";
    text += "From: " + message.Header("From") + "\r\n";
    text += "To: " + message.Header("To") + "\r\n";
    text += "Call-ID: " + message.Header("Call-ID") + "\r\n";
    text += "CSeq: " + std::to_string(number) + " ACK\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
    Send(text, from);
    if (message.status == 200) {
        // Bye needs both: the tag for its To header and the target for its request line.
        m_dialog.remoteTag = toTag;
        m_dialog.remoteTarget = target;
    } else {
        m_dialog.active = false;
    }
}

// Holds the lock to the end, so an answer cannot be handled before the dialog is complete. Returns
// once the INVITE is sent; the outcome is seen through WaitForResponse.
void SipPeerDouble::Invite(const std::string& user, uint16_t port, const std::string& sdp) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dialog = Dialog();
    m_dialog.active = true;
    m_dialog.outgoing = true;
    m_dialog.callId = NewTag() + "@127.0.0.1";
    m_dialog.localTag = NewTag();
    m_dialog.localUri = "sip:" + Contact();
    m_dialog.remoteUri = "sip:" + user + "@127.0.0.1:" + std::to_string(port);
    // Stands in until a 200 brings the other side's Contact.
    m_dialog.remoteTarget = m_dialog.remoteUri;
    // Kept because Cancel and the ACK for a refusal must repeat it.
    m_dialog.branch = "z9hG4bK" + NewTag();
    m_dialog.remote.sin_family = AF_INET;
    m_dialog.remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_dialog.remote.sin_port = htons(port);
    std::string text = "INVITE " + m_dialog.remoteUri + " SIP/2.0\r\n";
    text += "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(m_port) + ";branch=" + m_dialog.branch + "\r\n";
    text += "From: <" + m_dialog.localUri + ">;tag=" + m_dialog.localTag + "\r\n";
    text += "To: <" + m_dialog.remoteUri + ">\r\n";
    text += "Call-ID: " + m_dialog.callId + "\r\nCSeq: 1 INVITE\r\n";
    text += "Contact: <sip:" + Contact() + ">\r\nMax-Forwards: 70\r\n";
    text += "Content-Type: application/sdp\r\nContent-Length: " + std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
    Send(text, m_dialog.remote);
}

// The other side finds the INVITE to cancel by its URI, branch and CSeq number, so all three are
// repeated, and To has no tag yet. The dialog stays active: it ends in HandleResponse when the
// INVITE is refused, normally with 487.
void SipPeerDouble::Cancel() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_dialog.active || !m_dialog.outgoing) return;
    std::string text = "CANCEL " + m_dialog.remoteUri + " SIP/2.0\r\n";
    text += "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(m_port) + ";branch=" + m_dialog.branch + "\r\n";
    text += "From: <" + m_dialog.localUri + ">;tag=" + m_dialog.localTag + "\r\n";
    text += "To: <" + m_dialog.remoteUri + ">\r\n";
    text += "Call-ID: " + m_dialog.callId + "\r\nCSeq: 1 CANCEL\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
    Send(text, m_dialog.remote);
}

void SipPeerDouble::Bye() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_dialog.active) return;
    std::string text = "BYE " + m_dialog.remoteTarget + " SIP/2.0\r\n";
    // A BYE is a new transaction and takes a new branch, unlike CANCEL.
    text += "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(m_port) + ";branch=z9hG4bK" + NewTag() + "\r\n";
    text += "From: <" + m_dialog.localUri + ">;tag=" + m_dialog.localTag + "\r\n";
    text += "To: <" + m_dialog.remoteUri + ">;tag=" + m_dialog.remoteTag + "\r\n";
    text += "Call-ID: " + m_dialog.callId + "\r\nCSeq: " + std::to_string(++m_dialog.cseq) +
            " BYE\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
    Send(text, m_dialog.remote);
    // The call counts as over without waiting for the answer, so a second Bye sends nothing.
    m_dialog.active = false;
}

std::vector<SipMessage> SipPeerDouble::Received() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Copied under the lock, as the receiving thread keeps appending.
    return m_received;
}

// Searches the record from its start each time, so messages that came before the call match, and
// the same wait made twice returns the same message. match runs with m_mutex held and must not
// call this object. On time-out the result is a default SipMessage.
SipMessage SipPeerDouble::WaitFor(const std::function<bool(const SipMessage&)>& match,
                                  std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    SipMessage found;
    m_cv.wait_for(lock, timeout, [&] {
        for (const SipMessage& message : m_received) {
            if (match(message)) {
                found = message;
                return true;
            }
        }
        return false;
    });
    return found;
}

SipMessage SipPeerDouble::WaitForRequest(const std::string& method, std::chrono::milliseconds timeout) {
    return WaitFor([&](const SipMessage& m) { return m.request && m.method == method; }, timeout);
}

SipMessage SipPeerDouble::WaitForResponse(const std::string& method, int status,
                                          std::chrono::milliseconds timeout) {
    // The method is compared too, so a 200 to a BYE does not satisfy a wait for the 200 to an
    // INVITE.
    return WaitFor([&](const SipMessage& m) { return !m.request && m.method == method && m.status == status; },
                   timeout);
}

}  // namespace lumavo::doubles
