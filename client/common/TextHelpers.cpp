/*
 * Holds byte-wise text checks, printf-style formatting and the comparison of dotted versions.
 * FormatDate builds on FormatString and IsVersionLower on SplitVersion; no state is kept between
 * calls.
 */
#include "client/common/TextHelpers.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace veltro {

bool IsAllBlank(const std::string& text) {
    // An empty text counts as blank too, while a tab does not.
    return text.find_first_not_of(' ') == std::string::npos;
}

bool IsAllDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

bool IsEmptyText(const char* text) { return !text || !*text; }

std::string FormatString(const char* format, ...) {
    std::string text(100, '\0');
    for (;;) {
        // vsnprintf uses up the argument list, so each pass starts a fresh one.
        va_list args;
        va_start(args, format);
        const int needed = std::vsnprintf(text.data(), text.size(), format, args);
        va_end(args);
        if (needed < 0) {
            // A negative result tells no length, so the buffer doubles until it has passed 1 GiB.
            if (text.size() > (1u << 30)) return {};
            text.resize(text.size() * 2);
            continue;
        }
        // The length excludes the terminator: a 150-byte text returns 150 against 100, and the
        // second pass has 151 bytes.
        if (static_cast<size_t>(needed) >= text.size()) {
            text.resize(static_cast<size_t>(needed) + 1);
            continue;
        }
        text.resize(static_cast<size_t>(needed));
        return text;
    }
}

std::string FormatDate(int64_t milliseconds) {
    const time_t seconds = static_cast<time_t>(milliseconds / 1000);
    std::tm local{};
    if (!::localtime_r(&seconds, &local)) return {};
    return FormatString("%d年%d月%d日", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// Parts are added after what the vector already holds. "1..2" gives "1", "" and "2", and a
// trailing dot gives an empty last part.
bool SplitVersion(const std::string& text, std::vector<std::string>& parts) {
    if (text.empty()) return false;
    size_t start = 0;
    for (;;) {
        const size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) return true;
        start = dot + 1;
    }
}

bool IsVersionLower(const std::string& first, const std::string& second) {
    std::vector<std::string> a;
    std::vector<std::string> b;
    if (!SplitVersion(first, a) || !SplitVersion(second, b)) return false;
    // "1.2.3" gives false whichever side it is on, so false does not prove that the first version
    // is as high.
    if (a.size() != 4 || b.size() != 4) return false;
    for (size_t i = 0; i < 4; ++i) {
        const auto left = static_cast<uint16_t>(std::atoi(a[i].c_str()));
        const auto right = static_cast<uint16_t>(std::atoi(b[i].c_str()));
        if (left != right) return left < right;
    }
    return false;
}

std::string TrimBlanks(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    // A non-blank was found above, so the second search succeeds; "  a b " gives 4 - 2 + 1 = 3
    // bytes.
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace veltro
