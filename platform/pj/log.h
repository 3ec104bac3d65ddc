// The log hook. Lines at or below the current level are formatted as "<sender> <text>" and handed
// to the log function (stderr when none is set). The level starts at 0: nothing is written.
#pragma once

#include "pj/types.h"

using pj_log_func = void (*)(int level, const char* text, int len);

void pj_log_set_level(int level);
int pj_log_get_level();
void pj_log_set_log_func(pj_log_func func);
pj_log_func pj_log_get_log_func();

// Formats and writes one line (at most 999 characters) when level <= the current level.
void pj_log(const char* sender, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

#define PJ_LOG(level, sender, ...)                                                 \
    do {                                                                           \
        if ((level) <= pj_log_get_level()) pj_log((sender), (level), __VA_ARGS__); \
    } while (0)
