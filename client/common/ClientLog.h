// The client's logger: g_pLogger, opened during static initialisation with
// OpenLogger("", null, 31, 6, 2097152, 10), writing log/Veltro.log in the program folder. Every
// line passes level 1, number 0, the source file, the function and the line:
//
//   VELTRO_LOG("find another instance, show it");
//
// Nothing is written while g_pLogger is null. Never log a password.
#pragma once

#include "platform/log/Log.h"

extern ILogger* g_pLogger;

#define VELTRO_LOG(...)                                                       \
    do {                                                                      \
        if (g_pLogger) g_pLogger->Write(1, 0, __FILE_NAME__, __func__, __LINE__, __VA_ARGS__); \
    } while (0)
