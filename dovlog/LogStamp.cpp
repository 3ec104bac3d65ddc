#include "dovlog/LogStamp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace dovlog {

size_t FormatStamp(std::chrono::system_clock::time_point t, char* buf) {
    using namespace std::chrono;
    auto sinceEpoch = t.time_since_epoch();
    auto secs = floor<seconds>(sinceEpoch);
    int millis = static_cast<int>(duration_cast<milliseconds>(sinceEpoch - secs).count());
    std::time_t tt = static_cast<std::time_t>(secs.count());
    std::tm tm{};
    localtime_r(&tt, &tm);
    char text[64];
    int n = std::snprintf(text, sizeof text, "%02d-%02d %02d:%02d:%02d.%03d - ", tm.tm_mon + 1,
                          tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
    size_t len = n > 0 ? std::min(static_cast<size_t>(n), kStampLength) : 0;
    std::memcpy(buf, text, len);
    buf[len] = '\0';
    return len;
}

}  // namespace dovlog
