/*
 * Formats each line into a stack buffer and passes it to the function in g_func, or to stderr when
 * that is null. The level and the hook are atomics, so threads may change them while others log.
 */
#include "pj/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

std::atomic<int> g_level{0};
std::atomic<pj_log_func> g_func{nullptr};

void write_stderr(int, const char* text, int len) {
    std::fprintf(stderr, "%.*s\n", len, text);
}

}  // namespace

void pj_log_set_level(int level) {
    g_level.store(level);
}
int pj_log_get_level() {
    return g_level.load();
}
void pj_log_set_log_func(pj_log_func func) {
    g_func.store(func);
}
pj_log_func pj_log_get_log_func() {
    return g_func.load();
}

void pj_log(const char* sender, int level, const char* format, ...) {
    if (level > g_level.load()) return;
    char line[1000];
    int head = std::snprintf(line, sizeof line, "%-18s ", sender ? sender : "");
    if (head < 0) head = 0;
    if (head > static_cast<int>(sizeof line) - 1) head = sizeof line - 1;
    va_list args;
    va_start(args, format);
    int body = std::vsnprintf(line + head, sizeof line - static_cast<size_t>(head), format, args);
    va_end(args);
    // vsnprintf returns the full length wanted: with head 19 and a 2000-character text, len is
    // 2019 and is cut to 999.
    int len = head + (body < 0 ? 0 : body);
    if (len > static_cast<int>(sizeof line) - 1) len = sizeof line - 1;
    pj_log_func func = g_func.load();
    (func ? func : write_stderr)(level, line, len);
}
