// Diagnostic lines of the tools (debugger output on Windows): one line each, on
// standard error unless a sink is set. Never pass a credential.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace lumavo::tools {

using TraceSink = std::function<void(std::string_view line)>;

// Replaces the sink for the whole process; an empty sink restores standard error. Set it before
// any trace is written (tests), not while another thread traces.
void SetTraceSink(TraceSink sink);

void Trace(std::string_view line);

// printf-style formatting of a trace line.
[[gnu::format(printf, 1, 2)]] void TraceF(const char* format, ...);

}  // namespace lumavo::tools
