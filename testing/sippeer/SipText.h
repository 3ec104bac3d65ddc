// Raw SIP texts for the SIP peer double: parsing a received message and building replies and
// requests. Header names are matched without regard to case; compact forms are not used.
#pragma once

#include <string>
#include <vector>

namespace lumavo::doubles {

struct SipMessage {
    bool request = false;
    std::string method;  // requests; for responses the CSeq method
    int status = 0;      // responses
    std::string uri;     // requests
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string text;    // the whole message as received

    // The first header of that name, empty when none.
    std::string Header(const std::string& name) const;
    std::vector<std::string> Headers(const std::string& name) const;
};

// False for a text that is no SIP message.
bool ParseSipMessage(const std::string& text, SipMessage* out);

// The value of a parameter (";tag=", "nonce=\"...\"") inside a header value; empty when absent.
std::string SipParam(const std::string& value, const std::string& name);
// The URI between '<' and '>' of a header value, or the value itself without parameters.
std::string SipUri(const std::string& value);

// MD5 of a text in lowercase hexadecimal.
std::string Md5Hex(const std::string& text);

}  // namespace lumavo::doubles
