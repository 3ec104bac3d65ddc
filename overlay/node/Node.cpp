/*
 * Keeps the local node's identity and hands it to the code that logs and builds messages. The
 * name, id and bootstrap setters check the length first and change nothing when they refuse. The
 * user name, the authentication message and the authenticated flag each have their own lock, and
 * get_local_peerinfo gathers id, name and addresses into one record. Log lines fetch the user name
 * under its lock, so no method may log while holding that lock.
 */
#include "node/Node.h"

#include <cstdarg>
#include <cstring>
#include <vector>

#include "Globals.h"
#include "comlib/ScopedLock.h"
#include "node/LevelLog.h"
#include "node/LocalAddresses.h"
#include "protocol/NodeIdLength.h"
#include "transport/Transport.h"

#ifndef LUMAVO_BUILD_TIME
// A build may define this itself; otherwise it is the moment this source was compiled, which an
// incremental build can leave older than the rest of the program.
#define LUMAVO_BUILD_TIME __DATE__ " " __TIME__
#endif

namespace VYNFramework {
namespace {

// Indexed by service_type, so the order must follow the enum. set_service_type and is_service_name
// also match names against it, case included.
constexpr char kServiceNames[7][64] = {
    "Default", "UCService", "RtpProxy", "SG", "SignalTraverser", "MediaTraverser", "GeneralService",
};

bool makes_service_node(int type) {
    return type == SERVICE_UCS || type == SERVICE_SIGNAL_TRAVERSER ||
           type == SERVICE_MEDIA_TRAVERSER;
}

}  // namespace

const char* service_type_name(int32_t type) {
    if (type < 0 || type > SERVICE_GENERAL) return "";
    return kServiceNames[type];
}

Node::Node() = default;
Node::~Node() = default;

int Node::set_user_name(const char* name) {
    const size_t length = name ? std::strlen(name) : 0;
    if (length >= static_cast<size_t>(kNameSize)) {
        log(1, "User name of %zu characters refused", length);
        return INVALID_PARAM;
    }
    // Taken only after the refusal above, because log calls get_user_name, which takes this same
    // non-recursive mutex.
    std::lock_guard<std::mutex> lock(m_name_lock);
    m_user_name.assign(name ? name : "", length);
    // Clears from the new end onward before the name is copied in: a 5-character name zeroes 95
    // bytes. As length is at most 99, the last byte stays zero even for a reader without the lock.
    std::memset(m_user_name_field + length, 0, sizeof m_user_name_field - length);
    if (length != 0) std::memcpy(m_user_name_field, name, length);
    return SUCCESS;
}

std::string Node::get_user_name() const {
    std::lock_guard<std::mutex> lock(m_name_lock);
    return m_user_name;
}

int Node::set_local_id(const unsigned char* id, int length) {
    if (id == nullptr) {
        log(9, "Clear local id");
        std::memset(m_local_id, 0, sizeof m_local_id);
        m_local_id_length = 0;
        return SUCCESS;
    }
    if (length < 0 || length > kIdSize) {
        log(1, "Local id of %d bytes refused", length);
        return INVALID_PARAM;
    }
    std::memset(m_local_id, 0, sizeof m_local_id);
    std::memcpy(m_local_id, id, static_cast<size_t>(length));
    m_local_id_length = length;
    return SUCCESS;
}

const unsigned char* Node::get_local_id(int* length) const {
    if (length) *length = m_local_id_length;
    return m_local_id;
}

void Node::set_authen_msg(const char* data, int length) {
    comLib::ScopedLock lock(m_authen_lock);
    std::memset(m_authen_msg, 0, sizeof m_authen_msg);
    if (data == nullptr || length <= 0) return;
    // A message of 600 bytes is cut to 512 and can then fill the field with no zero byte, which is
    // why get_authen_msg bounds its search with strnlen.
    const size_t n = length < kAuthenMsgSize ? static_cast<size_t>(length) : sizeof m_authen_msg;
    std::memcpy(m_authen_msg, data, n);
}

std::string Node::get_authen_msg() const {
    comLib::ScopedLock lock(const_cast<comLib::Mutex&>(m_authen_lock));
    return std::string(m_authen_msg, strnlen(m_authen_msg, sizeof m_authen_msg));
}

int Node::set_bootstrap(const char* ip, uint16_t port) {
    // The port is ignored too, so the earlier address and port stay together.
    if (ip == nullptr || *ip == '\0') return SUCCESS;
    const size_t length = std::strlen(ip);
    if (length >= sizeof m_bootstrap_ip) {
        log(1, "Bootstrap address of %zu characters refused", length);
        return INVALID_PARAM;
    }
    std::memset(m_bootstrap_ip, 0, sizeof m_bootstrap_ip);
    std::memcpy(m_bootstrap_ip, ip, length);
    m_bootstrap_port = port;
    return SUCCESS;
}

bool Node::is_authenticated() {
    comLib::ScopedLock lock(m_authenticated_lock);
    // log takes the name lock while this lock is held; taking the two in the opposite order
    // elsewhere could deadlock.
    log(9, "is_authenticated return %s", m_authenticated ? "true" : "false");
    return m_authenticated;
}

void Node::set_authenticated(bool authenticated) {
    comLib::ScopedLock lock(m_authenticated_lock);
    log(9, "Authenticate state set to %s", authenticated ? "true" : "false");
    m_authenticated = authenticated;
}

bool Node::take_authenticated() {
    comLib::ScopedLock lock(m_authenticated_lock);
    if (m_authenticated) return false;
    log(9, "Authenticate state set to %s", "true");
    m_authenticated = true;
    return true;
}

// A number from 1 to 6 wins over the name: ("UCService", 3) gives type 3 and no service node.
// Otherwise the name decides, so ("UCService", 0) gives type 1 and a service node, while "SG" with
// 0 falls back to the default.
void Node::set_service_type(const char* name, int number) {
    if (number >= SERVICE_UCS && number <= SERVICE_GENERAL) {
        m_service_type = number;
        m_service_number = number;
        m_service_node = makes_service_node(number);
        return;
    }
    if (name != nullptr) {
        for (int type : {SERVICE_UCS, SERVICE_SIGNAL_TRAVERSER, SERVICE_MEDIA_TRAVERSER}) {
            if (std::strcmp(name, kServiceNames[type]) == 0) {
                m_service_type = type;
                m_service_node = true;
                return;
            }
        }
    }
    m_service_type = SERVICE_DEFAULT;
    m_service_node = false;
}

bool Node::is_service_name(const char* name) {
    if (name == nullptr) return false;
    for (int type : {SERVICE_UCS, SERVICE_SIGNAL_TRAVERSER, SERVICE_MEDIA_TRAVERSER}) {
        if (std::strcmp(name, kServiceNames[type]) == 0) return true;
    }
    return false;
}

void Node::log(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string name = get_user_name();
    vlog_tagged(m_log, level, "ID", name.c_str(), format, args);
    va_end(args);
}

void Node::print_banner() {
    static const char kStars[] = "*******************************************";
    log(5, "%s", kStars);
    log(5, " Lumavo overlay client");
    log(5, " Name       : %s", "VYNClient");
    log(5, " Version    : %s", kLibraryVersion);
    log(5, " Svn number : %s", kLibraryRevision);
    log(5, " Build time : %s", LUMAVO_BUILD_TIME);
    log(5, " Bulit by   : %s", "lumavo");
    log(5, " Bulit on   : %s", "");
    log(5, " Svn URL    : %s", "URL:");
    log(5, "%s", kStars);
    log(5, "----------  VYNClient starting  -----------");
}

void Node::name_logger() {
    m_log.set_name("%s", class_name());
}

int Node::get_local_peerinfo(peerinfo& out) {
    out.header.type = 0;
    out.present = true;

    int id_length = node_id_length();
    if (id_length > kIdSize) id_length = kIdSize;
    std::memcpy(out.id.data, m_local_id, static_cast<size_t>(id_length));
    const int own_length = get_id_length();
    // The stated length never exceeds the bytes copied: with 20 copied, an own length of 32 is
    // stated as 20 and one of 16 as 16.
    out.id.length = own_length <= id_length ? own_length : id_length;
    out.id.present = true;

    const std::string name = get_user_name();
    const size_t name_length = name.size();
    std::memcpy(out.name.text, name.data(), name_length);
    out.name.text[name_length] = '\0';
    out.name.length = static_cast<int32_t>(name_length);
    out.name.present = true;

    std::vector<connect_info> addresses;
    const int result = g_transport.get_local_addresses(addresses);
    if (result != SUCCESS) return result;
    fill_address_list(out.addresses, addresses);
    return SUCCESS;
}

}  // namespace VYNFramework
