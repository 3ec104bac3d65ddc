/*
 * Formats the local-time stamp of a log line. FormatStamp splits the time into whole seconds and
 * milliseconds, takes the text of the second from a per-thread cache and appends the rest.
 */
#include "dovlog/LogStamp.h"

#include <cstring>
#include <ctime>

namespace dovlog {
namespace {

// "MM-DD hh:mm:ss." of one second.
constexpr size_t kSecondLength = 15;

void PutTwoDigits(char* at, int value) {
    at[0] = static_cast<char>('0' + value / 10 % 10);
    at[1] = static_cast<char>('0' + value % 10);
}

// The local time of the last second this thread stamped: a second is broken down once.
struct SecondCache {
    bool valid = false;
    std::time_t second = 0;
    char text[kSecondLength];
};

const char* SecondText(std::time_t second) {
    // One cache per thread needs no lock. The returned text is overwritten when this thread asks
    // for another second, so the caller copies it at once.
    thread_local SecondCache cache;
    // Second 0 is a real time, so the flag and not the number marks an empty cache.
    if (!cache.valid || cache.second != second) {
        std::tm tm{};
        localtime_r(&second, &tm);
        char* t = cache.text;
        PutTwoDigits(t, tm.tm_mon + 1);
        t[2] = '-';
        PutTwoDigits(t + 3, tm.tm_mday);
        t[5] = ' ';
        PutTwoDigits(t + 6, tm.tm_hour);
        t[8] = ':';
        PutTwoDigits(t + 9, tm.tm_min);
        t[11] = ':';
        PutTwoDigits(t + 12, tm.tm_sec);
        t[14] = '.';
        cache.second = second;
        cache.valid = true;
    }
    return cache.text;
}

}  // namespace

size_t FormatStamp(std::chrono::system_clock::time_point t, char* buf) {
    using namespace std::chrono;
    auto sinceEpoch = t.time_since_epoch();
    // Rounding down keeps the milliseconds within 0 to 999 before 1970 as well: -1 ms becomes
    // second -1 and 999 ms.
    auto secs = floor<seconds>(sinceEpoch);
    int millis = static_cast<int>(duration_cast<milliseconds>(sinceEpoch - secs).count());
    std::memcpy(buf, SecondText(static_cast<std::time_t>(secs.count())), kSecondLength);
    char* rest = buf + kSecondLength;
    rest[0] = static_cast<char>('0' + millis / 100);
    PutTwoDigits(rest + 1, millis % 100);
    // Four bytes include the terminating zero, which is why the buffer needs one byte more than 15
    // + 3 + 3 = 21.
    std::memcpy(rest + 3, " - ", 4);
    return kStampLength;
}

}  // namespace dovlog
