/*
 * Normalizes the line breaks of a text and writes the result as a whole file.
 */
#include "tools/common/UserDescribe.h"

#include <cstdio>

#include "tools/common/Trace.h"

namespace lumavo::tools {

std::string WithCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            // Takes the LF of a CR LF pair along, so the pair counts once: in CR CR LF the first
            // CR is a break of its own and the other two form the second.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += c;
        }
    }
    return out;
}

bool WriteUserDescribe(const std::string& path, std::string_view text) {
    std::FILE* file = std::fopen(path.c_str(), "wbe");
    if (!file) {
        TraceF("Couldn't write the description %s", path.c_str());
        return false;
    }
    const std::string body = WithCrLf(text);
    bool ok = std::fwrite(body.data(), 1, body.size(), file) == body.size();
    // Buffered data may reach the disk only in fclose, so its result decides too; it is called
    // even after a short write.
    ok = std::fclose(file) == 0 && ok;
    if (!ok) TraceF("Couldn't write the description %s", path.c_str());
    return ok;
}

}  // namespace lumavo::tools
