/*
 * Cuts and splits the texts the agent receives, and maps numbers to levels and names. The
 * functions are independent and keep no state. The parsers look for separators only and do not
 * validate addresses, so a missing separator is their one failure.
 */
#include "agent/AgentText.h"

#include <cstdlib>
#include <cstring>

#include "overlay/ResultCode.h"

namespace morvik {
namespace {

constexpr size_t kCallerPartMax = 255;

}  // namespace

void CopyAgentText(char (&buffer)[kAgentTextSize], const char* text) {
    // strnlen stops after 199 characters, so a longer text is not read beyond the part that fits,
    // and one byte stays for the zero.
    size_t n = text ? strnlen(text, kAgentTextSize - 1) : 0;
    if (n) std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

int GetCallerInfo(const std::string& address, std::string* user, std::string* host) {
    user->clear();
    host->clear();
    size_t colon = address.find(':');
    std::string rest = colon == std::string::npos ? address : address.substr(colon + 1);
    size_t at = rest.find('@');
    if (at == std::string::npos) return -1;
    std::string hostPart = rest.substr(at + 1);
    size_t semicolon = hostPart.find(';');
    if (semicolon != std::string::npos)
        hostPart.resize(semicolon);
    else if (!hostPart.empty())
        hostPart.pop_back();
    *user = rest.substr(0, std::min(at, kCallerPartMax));
    *host = hostPart.substr(0, kCallerPartMax);
    return 0;
}

int NetStatusLevel(int value) {
    if (value <= 2) return 5;
    if (value <= 5) return 4;
    if (value <= 10) return 3;
    if (value <= 15) return 2;
    return 1;
}

// A text with no digits after the last ':' gives port 0 and still returns true.
bool ParseAddrInfo(const std::string& address, std::string* host, int* port) {
    size_t last = address.rfind(':');
    if (last == std::string::npos) return false;
    *port = std::atoi(address.c_str() + last + 1);
    std::string head = address.substr(0, last);
    size_t inner = head.rfind(':');
    *host = inner == std::string::npos ? head : head.substr(inner + 1);
    return true;
}

const char* VYNErrorName(int code) {
    // The highest code is named here, so result_name sees only 0 to 39.
    if (code == VYNFramework::FATAL_ERROR) return "VYN_ERROR_FATAL_ERROR";
    if (code < 0 || code > VYNFramework::FATAL_ERROR) return "";
    return VYNFramework::result_name(code);
}

}  // namespace morvik
