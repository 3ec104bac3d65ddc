/*
 * Turns a count of seconds and milliseconds into local calendar fields and fixed-format texts. The
 * seconds are the source: split_local derives the calendar fields from them, and now() calls it on
 * the time it has just read. The two date texts, seconds_of_year and ms_of_day read only the
 * derived fields and the milliseconds, so on an object built from seconds split_local has to run
 * first. The duration text works from the seconds alone and needs no split.
 */
#include "comlib/DateTime.h"

#include <cstdio>
#include <ctime>

namespace comLib {

DateTime::DateTime(int64_t seconds, int32_t milliseconds)
    : m_millisecond(milliseconds), m_seconds(seconds) {}

DateTime DateTime::now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Whole milliseconds are cut, not rounded: 987654321 ns gives 987, so the value stays within
    // 0..999 and fits the three digits of the texts.
    DateTime t(static_cast<int64_t>(ts.tv_sec), static_cast<int32_t>(ts.tv_nsec / 1000000));
    t.split_local();
    return t;
}

void DateTime::clear() {
    // Saved first because the assignment below resets every member, the seconds included.
    int64_t seconds = m_seconds;
    *this = DateTime();
    m_seconds = seconds;
}

void DateTime::split_local() {
    time_t when = static_cast<time_t>(m_seconds);
    std::tm tm{};
    // localtime_r fails when the year does not fit its field; the calendar fields then keep their
    // earlier values.
    if (!localtime_r(&when, &tm)) return;
    m_second = tm.tm_sec;
    m_minute = tm.tm_min;
    m_hour = tm.tm_hour;
    m_day = tm.tm_mday;
    // The C library counts months from 0 and years from 1900, so tm_mon 0 becomes 1 and tm_year
    // 124 becomes 2024. The day of the year below stays zero-based.
    m_month = tm.tm_mon + 1;
    m_year = tm.tm_year + 1900;
    m_day_of_week = tm.tm_wday;
    m_day_of_year = tm.tm_yday;
}

std::string DateTime::to_string() const {
    char buf[32];
    // The usual text takes 23 characters and its zero; snprintf would cut a longer one at the
    // buffer's end.
    std::snprintf(buf, sizeof buf, "%04d.%02d.%02d %02d:%02d:%02d.%03d", m_year, m_month, m_day,
                  m_hour, m_minute, m_second, m_millisecond);
    return buf;
}

std::string DateTime::to_short_string() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d.%02d %02d:%02d:%02d.%03d", m_month, m_day, m_hour,
                  m_minute, m_second, m_millisecond);
    return buf;
}

std::string DateTime::to_duration_string() const {
    // Held as long long to match %lld, since int64_t is a plain long on some platforms.
    const long long s = m_seconds;
    // Each smaller unit is the remainder within the next larger one: 93784 s gives 1 day, 26 % 24
    // = 2 hours, 1563 % 60 = 3 minutes and 4 seconds, printed as 1D02:03:04.000.
    const long long days = s / 24 / 3600;
    const int hours = static_cast<int>((s / 3600) % 24);
    const int minutes = static_cast<int>((s / 60) % 60);
    const int seconds = static_cast<int>(s % 60);
    char buf[48];
    if (days > 0) {
        std::snprintf(buf, sizeof buf, "%lldD%02d:%02d:%02d.%03d", days, hours, minutes, seconds,
                      m_millisecond);
    } else if (hours > 0) {
        // The leading part is not padded, the ones after it are: 3725 s prints as 1:02:05.000.
        std::snprintf(buf, sizeof buf, "%d:%02d:%02d.%03d", hours, minutes, seconds, m_millisecond);
    } else if (minutes > 0) {
        std::snprintf(buf, sizeof buf, "%d:%02d.%03d", minutes, seconds, m_millisecond);
    } else {
        std::snprintf(buf, sizeof buf, "%d.%03d", seconds, m_millisecond);
    }
    return buf;
}

int32_t DateTime::seconds_of_year() const {
    // The largest day, 365, gives about 31.6 million, well inside 32 bits. The count is in local
    // time, so it can jump when daylight saving changes.
    return m_day_of_year * 86400 + m_hour * 3600 + m_minute * 60 + m_second;
}

int32_t DateTime::ms_of_day() const {
    // 23:59:59.999 gives 86399999. Before a split the clock fields are 0 and only the milliseconds
    // remain.
    return m_hour * 3600000 + m_minute * 60000 + m_second * 1000 + m_millisecond;
}

}  // namespace comLib
