/*
 * Takes a raw SIP text apart into a SipMessage and picks single values out of its headers.
 * ParseSipMessage stores the header lines in order, Header and Headers search that list, and
 * SipParam and SipUri cut a header value down further. Md5Hex works on its own text. No state is
 * kept between calls.
 */
#include "testing/sippeer/SipText.h"

#include <mbedtls/md5.h>
#include <strings.h>

#include <cstdio>

namespace lumavo::doubles {

std::string SipMessage::Header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
    return "";
}

std::vector<std::string> SipMessage::Headers(const std::string& name) const {
    std::vector<std::string> values;
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0) values.push_back(value);
    return values;
}

// A false return can still leave text and body filled in, so callers must go by the result and not
// by what out holds.
bool ParseSipMessage(const std::string& text, SipMessage* out) {
    *out = SipMessage();
    out->text = text;
    size_t headEnd = text.find("\r\n\r\n");
    if (headEnd == std::string::npos) return false;
    out->body = text.substr(headEnd + 4);
    std::vector<std::string> lines;
    for (size_t at = 0; at < headEnd;) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos || end > headEnd) end = headEnd;
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    if (lines.empty()) return false;
    const std::string& first = lines[0];
    if (first.rfind("SIP/2.0 ", 0) == 0) {
        out->status = std::atoi(first.c_str() + 8);
    } else {
        // With no space at all, space + 1 wraps from npos to 0 and the second search fails too, so
        // one test afterwards covers both.
        size_t space = first.find(' ');
        size_t second = first.find(' ', space + 1);
        if (space == std::string::npos || second == std::string::npos) return false;
        out->request = true;
        out->method = first.substr(0, space);
        out->uri = first.substr(space + 1, second - space - 1);
    }
    for (size_t i = 1; i < lines.size(); ++i) {
        size_t colon = lines[i].find(':');
        if (colon == std::string::npos) continue;
        std::string value = lines[i].substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        out->headers.emplace_back(lines[i].substr(0, colon), value);
    }
    // This has to follow the header loop, since a response's method comes from its CSeq: "1
    // INVITE" gives INVITE.
    if (!out->request) {
        std::string cseq = out->Header("CSeq");
        size_t space = cseq.find(' ');
        if (space != std::string::npos) out->method = cseq.substr(space + 1);
    }
    return true;
}

std::string SipParam(const std::string& value, const std::string& name) {
    size_t at = 0;
    // A hit counts only at the start or after a separator. Looking for nonce in `cnonce="a",
    // nonce="b"` skips the hit inside cnonce and returns b.
    while ((at = value.find(name + "=", at)) != std::string::npos) {
        if (at == 0 || value[at - 1] == ';' || value[at - 1] == ' ' || value[at - 1] == ',') break;
        ++at;
    }
    if (at == std::string::npos) return "";
    size_t start = at + name.size() + 1;
    if (start < value.size() && value[start] == '"') {
        size_t end = value.find('"', start + 1);
        return value.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    }
    size_t end = value.find_first_of(";, >", start);
    return value.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string SipUri(const std::string& value) {
    size_t open = value.find('<');
    if (open != std::string::npos) {
        size_t close = value.find('>', open);
        return value.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    }
    return value.substr(0, value.find(';'));
}

std::string Md5Hex(const std::string& text) {
    unsigned char digest[16];
    mbedtls_md5_ret(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    // Each snprintf writes two digits and a terminator that the next one overwrites; the last
    // terminator needs the 33rd byte.
    char hex[33];
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return std::string(hex, 32);
}

}  // namespace lumavo::doubles
