// vyn_value_peer: a client program for the two-process tests. It joins the overlay through the
// super node at 127.0.0.1:<port> as <user> and then either publishes its own address under <key>
// and answers the messages it gets ("publish"), or looks <key> up and sends "ping" to its owner
// ("find"). It reports on standard output, one line an event, and leaves the overlay when its
// standard input ends.
//
//   vyn_value_peer <super-node port> <user> publish|find <key>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "FreeUdpPort.h"
#include "api/VYNClient.h"

using namespace VYNFramework;

namespace {

// Guards the lookup flag and also keeps output lines whole. It is not recursive, so say must not
// be called while it is held.
std::mutex g_mutex;
std::condition_variable g_changed;
// Set by the callback that ends a lookup and awaited by main before it sends its message.
bool g_lookup_done = false;

// Text, newline and flush happen under one lock, so lines from callbacks and from main do not mix.
// The flush matters because standard output is usually a pipe in these tests, and a buffered line
// would reach the reader late.
void say(const char* format, ...) {
    std::lock_guard<std::mutex> lock(g_mutex);
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// One object serves as the application and as the receiver of the three kinds of response. It
// lives on main's stack, so it is still there when leaveVYN and destroyVYNFramework run.
class Peer : public IDHTApplication,
             public ISetValueCallBack,
             public IGetValueCallBack,
             public ISendMessageCallBack {
public:
    explicit Peer(std::string user) : m_user(std::move(user)) {}

    int OnMessage(int message_id, const char* text, int length, char* reply, int* reply_length,
                  bool*, PeerAddress*) override {
        say("message %d %.*s", message_id, length, text);
        // The terminator is copied too but not counted: for user "bob" 14 bytes are written and
        // the length is set to 13.
        const std::string answer = "pong from " + m_user;
        std::memcpy(reply, answer.c_str(), answer.size() + 1);
        *reply_length = static_cast<int>(answer.size());
        return 0;
    }
    int OnError(int code, const char* name, int length, IDHTNode*, bool*) override {
        say("error %d %.*s", code, length, name);
        return 0;
    }
    int OnCommand(int, const char*, int, char*, int*, bool*) override { return 0; }

    int OnSetValueResponse(const char*, PeerAddress* peer, int count, bool last, unsigned,
                           bool*) override {
        // Without a peer the count is reported as 0, whatever was passed.
        say("published %d %s", peer ? count : 0, last ? "last" : "more");
        return 0;
    }
    int OnGetValueResponse(const char*, const char* value, int length, int status, NodeName*,
                           unsigned, bool*) override {
        say("value %d %.*s", status, value ? length : 0, value ? value : "");
        // Status 1 ends the wait in main; other statuses are only printed. The lock is taken after
        // say has returned, because say locks the same mutex.
        if (status == 1) {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_lookup_done = true;
            g_changed.notify_all();
        }
        return 0;
    }
    int OnSendMessageResponse(NodeName*, PeerAddress* peers, int count, unsigned, int*,
                              const char* response, int length, bool, bool*) override {
        // Having no peers or a count of zero is reported as a failure, even if a response text
        // came along.
        if (peers == nullptr || count == 0) {
            say("reply-failed");
        } else {
            say("reply %.*s", response ? length : 0, response ? response : "");
        }
        return 0;
    }

private:
    std::string m_user;
};

std::string address_value(const std::string& key, const std::string& user,
                          const PeerAddress& local) {
    const std::string ip = local.address.udp_ip;
    const std::string port = std::to_string(local.address.udp_port);
    return "{\"key\":\"" + key + "\",\"value\":\"host:UDP:" + ip + ":" + port + "\",\"owner\":\"" +
           user +
           "\",\"type\":\"vynp\",\"from\":{\"tt\":\"UDP\",\"ht\":\"host\","
           "\"ip\":\"" +
           ip + "\",\"port\":\"" + port + "\"}}";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <super-node port> <user> publish|find <key>\n", argv[0]);
        return 2;
    }
    const auto sn_port = static_cast<uint16_t>(std::atoi(argv[1]));
    const std::string user = argv[2];
    const std::string mode = argv[3];
    const std::string key = argv[4];
    Peer peer(user);

    LogConf conf;
    conf.flags = 0;
    if (initVYNFramework("127.0.0.1", free_udp_port(), nullptr, 0, &conf) != 0) {
        say("init-failed");
        return 1;
    }
    PeerAddress bootstrap;
    std::strcpy(bootstrap.address.udp_ip, "127.0.0.1");
    bootstrap.address.udp_port = sn_port;
    const char digest[] = "0123456789abcdef0123456789abcdef";
    IDHTNode* node = nullptr;
    // The 32 is the number of characters in the digest without its terminator.
    const int joined = joinVYN(digest, 32, 0, &bootstrap, 1, 0, &peer, user.c_str(), &node);
    say("joined %d", joined);
    // After a failed join nothing is published or looked up, but the program still waits for its
    // input to end and then shuts down in the usual way.
    if (joined == 0 && node != nullptr) {
        unsigned id = 0;
        // Any mode other than "publish" is treated as a lookup.
        if (mode == "publish") {
            // The local address is asked from the node, so it can only be published once the join
            // has returned one.
            const std::string value = address_value(key, user, node->GetLocalAddress());
            say("publish %d", node->SetValue(key.c_str(), value.c_str(),
                                             static_cast<int>(value.size()), &peer, false, &id));
        } else {
            say("lookup %d", node->GetValue(key.c_str(), &peer, &id, nullptr, 0));
            {
                std::unique_lock<std::mutex> lock(g_mutex);
                // The flag is tested first, so a response that arrived before this point is not
                // lost. After 20 seconds the message is sent anyway, and its outcome is reported
                // like any other.
                g_changed.wait_for(lock, std::chrono::seconds(20), [] { return g_lookup_done; });
            }
            int message_id = 7;
            const char text[] = "ping";
            say("send %d", node->SendMsg(key.c_str(), &message_id, text, 4, &peer, false, &id));
        }
    }
    char rest[256];
    // Keeps the process alive so that callbacks can go on answering. What is read is thrown away;
    // the loop ends when read gives 0 at end of input or a negative result on error.
    while (::read(STDIN_FILENO, rest, sizeof rest) > 0) {
    }
    // The overlay is left before the framework under it is destroyed.
    leaveVYN();
    destroyVYNFramework();
    say("done");
    return 0;
}
