// Node: who the local node is (name, hashed id, service type, bootstrap super node,
// authentication state, reboot bookkeeping, application object) and its "[ID=%s]" log.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "comlib/Mutex.h"
#include "log/Logger.h"
#include "node/AppCallbacks.h"
#include "node/IDHTNode.h"
#include "protocol/PeerInfo.h"

namespace VYNFramework {

class VYNPMessage;

// Node types; a client node is CLIENT and nothing in the running system sets another.
enum node_type : int32_t { NODE_CLIENT = 0, NODE_PEER = 1, NODE_BOOTSTRAP = 2 };

// Service types and their names; 1, 4 and 5 make the node a service node.
enum service_type : int32_t {
    SERVICE_DEFAULT = 0,
    SERVICE_UCS = 1,
    SERVICE_RTP_PROXY = 2,
    SERVICE_SG = 3,
    SERVICE_SIGNAL_TRAVERSER = 4,
    SERVICE_MEDIA_TRAVERSER = 5,
    SERVICE_GENERAL = 6,
};
const char* service_type_name(int32_t type);  // "Default" .. "GeneralService"; "" outside 0..6

// Threads: the join exports write the identity while they hold the API lock; transactions on
// the workers read it. The authenticated flag has its own lock; state-like scalars are atomics.
// The identity buffers are fixed: a text or id longer than its field is refused whole.
class Node : public IDHTNode {
public:
    static constexpr int kNameSize = 100;        // user name field, at most 99 characters
    static constexpr int kIdSize = 100;          // local id field
    static constexpr int kAuthenMsgSize = 512;   // authentication message field
    static constexpr int kBootstrapIpSize = 16;  // at most 15 characters

    Node();
    ~Node() override;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    virtual void init() {}
    virtual const char* class_name() const { return "Node"; }
    // Handlers of super-node answers; the client implements them.
    virtual int on_exchange_table(VYNPMessage* response) = 0;
    virtual int add_source_sn(VYNPMessage* message) = 0;
    virtual int on_bootstrap_response(VYNPMessage* response) = 0;

    // INVALID_PARAM (nothing changes) for a name of more than 99 characters; null clears it.
    // The name is read by every thread that builds a message while a join may set it: both
    // take the name lock, and readers get a copy.
    int set_user_name(const char* name);
    std::string get_user_name() const;
    // The same name in a fixed array whose last byte is always zero, for the crash handler, which
    // may take no lock: it reads the array as it stands.
    const char* user_name_field() const { return m_user_name_field; }

    // Null clears the id ("Clear local id"). INVALID_PARAM (nothing changes) for a negative
    // length or one above the 100-byte field.
    int set_local_id(const unsigned char* id, int length);
    // The id; its stored length (0 until set) goes to *length when given.
    const unsigned char* get_local_id(int* length) const;
    // The number of bytes a hashed id has (20 for SHA-1), written by the hashing step.
    int get_id_length() const { return m_id_length.load(std::memory_order_relaxed); }
    int get_hash_algorithm() const { return m_hash_algorithm; }
    int get_node_type() const { return m_node_type; }

    // Copies min(length, 512) bytes into the zeroed field.
    void set_authen_msg(const char* data, int length);
    // The field as a text up to its first zero byte or its end.
    std::string get_authen_msg() const;

    // A null or empty ip changes nothing (SUCCESS); INVALID_PARAM for more than 15 characters.
    int set_bootstrap(const char* ip, uint16_t port);
    const char* get_bootstrap_ip() const { return m_bootstrap_ip; }
    uint16_t get_bootstrap_port() const { return m_bootstrap_port; }

    void set_application(IDHTApplication* application) { m_application = application; }
    IDHTApplication* get_application() const { return m_application; }

    void set_reboot_flag(uint8_t flag) { m_reboot_flag = flag; }
    bool is_reboot_flag() const { return m_reboot_flag != 0; }
    void set_reboot_count(int count) { m_reboot_count = count; }
    int get_reboot_count() const { return m_reboot_count; }

    bool is_authenticated();
    void set_authenticated(bool authenticated);
    // Test and set in one step under the flag's lock: sets the flag and returns true when it was
    // clear; returns false (nothing changes) when it was set. The token of a running login.
    bool take_authenticated();

    void set_service_type(const char* name, int number);
    int get_service_type() const { return m_service_type; }
    bool is_service_node() const { return m_service_node; }
    static bool is_service_name(const char* name);

    // "[ID=%s] %s" with the user name; levels other than 1, 3, 5, 7, 9 are written at 0.
    void log(int level, const char* format, ...) VYN_PRINTF_FORMAT(3, 4);
    void print_banner();
    // Names the logger after class_name (the log configuration calls it).
    void name_logger();

    // The sender peer info of every request: id, name and the local candidate addresses. The
    // transport's error when it cannot list its addresses (the list is then left empty).
    int get_local_peerinfo(peerinfo& out);

    // Guards every read and write of the HOSTCACHE file.
    comLib::Mutex& get_host_cache_lock() { return m_host_cache_lock; }

protected:
    // The hashing step records the length of the digest it produced.
    void set_id_length(int length) { m_id_length.store(length, std::memory_order_relaxed); }

private:
    int32_t m_node_type = NODE_CLIENT;
    mutable std::mutex m_name_lock;
    std::string m_user_name;  // guarded by m_name_lock; under kNameSize characters
    char m_user_name_field[kNameSize] = {};  // written under m_name_lock
    unsigned char m_local_id[kIdSize] = {};
    int m_local_id_length = 0;
    int m_hash_algorithm = 1;          // SHA-1
    std::atomic<int> m_id_length{20};  // written by the hashing step, read by every sender
    char m_bootstrap_ip[kBootstrapIpSize] = {};
    uint16_t m_bootstrap_port = 0;
    std::atomic<IDHTApplication*> m_application{nullptr};
    Logger m_log{"Node"};
    std::atomic<int> m_reboot_count{0};
    std::atomic<uint8_t> m_reboot_flag{0};
    char m_authen_msg[kAuthenMsgSize] = {};
    comLib::Mutex m_authen_lock;  // guards the authentication message
    bool m_authenticated = false;
    comLib::Mutex m_authenticated_lock;
    std::atomic<int> m_service_type{SERVICE_DEFAULT};
    std::atomic<bool> m_service_node{false};
    int m_service_number = 0;  // the number last given
    comLib::Mutex m_host_cache_lock;
};

}  // namespace VYNFramework
