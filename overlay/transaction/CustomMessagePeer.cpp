/*
 * Fills the fixed-size records handed to message and value callbacks and spots the kick notice;
 * the functions keep no state, and sender_name relies on name_length to bound its copy.
 */
#include "transaction/CustomMessagePeer.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "node/JsonText.h"

namespace VYNFramework {

PeerAddress message_peer(const char* name, size_t length, const std::string& ip, uint16_t port) {
    PeerAddress peer{};
    if (name != nullptr) {
        // strnlen stops at a zero byte or at `length`, so the name may come without a terminator.
        copy_text_field(peer.name.name, sizeof peer.name.name,
                        std::string(name, strnlen(name, length)));
    }
    copy_text_field(peer.address.udp_ip, sizeof peer.address.udp_ip, ip);
    peer.address.udp_port = port;
    return peer;
}

size_t name_length(const peerinfo& peer) {
    if (!peer.name.present || peer.name.length <= 0) return 0;
    const auto length = static_cast<size_t>(peer.name.length);
    return length < static_cast<size_t>(peer.name.kLimit) ? length
                                                          : static_cast<size_t>(peer.name.kLimit);
}

NodeName sender_name(const peerinfo& peer) {
    NodeName name;
    // Copied as raw bytes: a name that fills the 32-byte field has no terminating zero.
    std::memcpy(name.name, peer.name.text, std::min(name_length(peer), sizeof name.name));
    return name;
}

NodeName message_destination(const std::string& key) {
    NodeName destination;
    copy_text_field(destination.name, sizeof destination.name, key);
    return destination;
}

bool is_kick_notice(const char* text, size_t length) {
    static constexpr std::string_view kKick = "USER_KICKED";
    if (text == nullptr) return false;
    const std::string_view whole(text, length);
    // The brace is required: "USER_KICKED{}" matches, while "USER_KICKED" alone and "USER_KICKED
    // {}" do not.
    const size_t brace = whole.find('{');
    return brace != std::string_view::npos && brace != 0 && whole.substr(0, brace) == kKick;
}

}  // namespace VYNFramework
