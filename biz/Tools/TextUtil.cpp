/*
 * Checks, formats and splits text with no state kept between calls.
 */
#include <cstdarg>
#include <cstdio>

#include "biz/Tools/StringUtil.h"

bool IsPhoneNumber(std::string_view text) {
    if (text.size() != 11) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

std::string StringFormat(const char* format, ...) {
    if (!format) return {};
    std::string out(100, '\0');
    for (;;) {
        va_list args;
        // Restarted on each pass because vsnprintf uses up the argument list.
        va_start(args, format);
        // The extra one is the string's own terminator position, where vsnprintf puts its zero.
        int n = std::vsnprintf(out.data(), out.size() + 1, format, args);
        va_end(args);
        if (n < 0) {
            // Ends the doubling when formatting keeps failing, rather than growing forever.
            if (out.size() > (1u << 24)) return {};
            out.resize(out.size() * 2);
            continue;
        }
        if (static_cast<size_t>(n) <= out.size()) {
            out.resize(static_cast<size_t>(n));
            return out;
        }
        // n is the full length needed: a 250-character result fails at size 100 and fits on the
        // second pass.
        out.resize(static_cast<size_t>(n));
    }
}

bool SplitString(std::string_view text, std::vector<std::string>& pieces) {
    if (text.empty()) return false;
    size_t start = 0;
    for (;;) {
        size_t hash = text.find('#', start);
        if (hash == std::string_view::npos) {
            pieces.emplace_back(text.substr(start));
            return true;
        }
        // Neighbouring marks give an empty piece: "a##b" becomes "a", "", "b".
        pieces.emplace_back(text.substr(start, hash - start));
        start = hash + 1;
    }
}
