// Logging of the library: one line per call through the process's ILogger, with the source file
// relative to the library's folder ("Tools/HttpClient.cpp"), the qualified function name and the
// line. Never log a password, digest, access token or request body.
#pragma once

#include "platform/log/Log.h"

// The logger opened when the library was loaded; null means no logging.
ILogger* BizLogger();
// "Tools/HttpClient.cpp" from a __FILE__ path; "Class::Function" from a __PRETTY_FUNCTION__ text.
const char* BizLogFile(const char* path);
const char* BizLogFunction(const char* pretty, char* out, size_t size);

#define BIZ_LOG(...)                                                                      \
    do {                                                                                  \
        if (ILogger* biz_logger_ = BizLogger()) {                                         \
            char biz_function_[128];                                                      \
            biz_logger_->Write(1, 0, BizLogFile(__FILE__),                                \
                               BizLogFunction(__PRETTY_FUNCTION__, biz_function_,         \
                                              sizeof(biz_function_)),                     \
                               __LINE__, __VA_ARGS__);                                    \
        }                                                                                 \
    } while (0)
