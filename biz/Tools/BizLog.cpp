/*
 * Shortens __FILE__ and __PRETTY_FUNCTION__ texts for log lines; a null text gives an empty
 * string, and the function name is cut to fit the caller's buffer.
 */
#include "biz/Tools/BizLog.h"

#include <cstring>
#include <string>

const char* BizLogFile(const char* path) {
    if (!path) return "";
    const char* base = std::strstr(path, "/biz/");
    return base ? base + 5 : path;
}

const char* BizLogFunction(const char* pretty, char* out, size_t size) {
    if (!pretty || size == 0) return "";
    const char* paren = std::strchr(pretty, '(');
    const char* end = paren ? paren : pretty + std::strlen(pretty);
    const char* begin = end;
    int angle = 0;
    // Walking backwards, a space inside template brackets does not end the name: "int A<b,
    // c>::D(int)" gives "A<b, c>::D".
    while (begin > pretty) {
        char c = begin[-1];
        if (c == '>') ++angle;
        if (c == '<') --angle;
        if (c == ' ' && angle == 0) break;
        --begin;
    }
    size_t n = std::min(static_cast<size_t>(end - begin), size - 1);
    std::memcpy(out, begin, n);
    out[n] = '\0';
    return out;
}
