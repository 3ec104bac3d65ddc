/*
 * Sends each line to the process-wide sink, or to standard error with a line end added. The
 * formatted variant builds its text first and then takes the same path.
 */
#include "tools/common/Trace.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace lumavo::tools {
namespace {

TraceSink& CurrentSink() {
    static TraceSink sink;
    return sink;
}

}  // namespace

void SetTraceSink(TraceSink sink) {
    CurrentSink() = std::move(sink);
}

void Trace(std::string_view line) {
    if (const TraceSink& sink = CurrentSink()) {
        sink(line);
        return;
    }
    std::string out(line);
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stderr);
}

void TraceF(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring pass below uses up args, so the second pass needs its own copy.
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // One more byte than the measured length, for the terminating zero.
    std::vector<char> buf(n > 0 ? static_cast<size_t>(n) + 1 : 1, '\0');
    if (n > 0) std::vsnprintf(buf.data(), buf.size(), format, again);
    va_end(again);
    Trace(std::string_view(buf.data(), n > 0 ? static_cast<size_t>(n) : 0));
}

}  // namespace lumavo::tools
