// comLib::DateTime: a point in time or a duration in seconds and milliseconds, with fixed texts.
#pragma once

#include <cstdint>
#include <string>

namespace comLib {

// Seconds are 64-bit (no 2038 wrap). The calendar fields are valid only after split_local (or
// now); constructors leave them 0. A plain value: copy freely, one thread at a time per object.
class DateTime {
public:
    DateTime() = default;
    // Seconds since 1970-01-01 00:00:00 UTC, or the length of a duration.
    explicit DateTime(int64_t seconds, int32_t milliseconds = 0);

    // The current wall-clock time, split as local time.
    static DateTime now();

    // Zeroes the milliseconds and the calendar fields; the seconds stay.
    void clear();
    // Fills the calendar fields from the seconds as local time; the milliseconds stay.
    void split_local();

    int64_t seconds() const { return m_seconds; }
    int32_t millisecond() const { return m_millisecond; }
    int32_t second() const { return m_second; }
    int32_t minute() const { return m_minute; }
    int32_t hour() const { return m_hour; }
    int32_t day() const { return m_day; }
    int32_t month() const { return m_month; }              // 1..12
    int32_t year() const { return m_year; }                // full year
    int32_t day_of_week() const { return m_day_of_week; }  // 0 = Sunday
    int32_t day_of_year() const { return m_day_of_year; }  // 0..365

    // "YYYY.MM.DD hh:mm:ss.mmm"
    std::string to_string() const;
    // "MM.DD hh:mm:ss.mmm"
    std::string to_short_string() const;
    // The seconds as a duration: "<d>Dhh:mm:ss.mmm", "<h>:mm:ss.mmm", "<m>:ss.mmm" or "<s>.mmm",
    // the first whose leading part is above 0 (so a negative duration prints "<s % 60>.mmm").
    std::string to_duration_string() const;
    // day_of_year * 86400 + hour * 3600 + minute * 60 + second.
    int32_t seconds_of_year() const;
    // hour * 3600000 + minute * 60000 + second * 1000 + millisecond.
    int32_t ms_of_day() const;

private:
    int32_t m_millisecond = 0;
    int32_t m_second = 0;
    int32_t m_minute = 0;
    int32_t m_hour = 0;
    int32_t m_day = 0;
    int32_t m_month = 0;
    int32_t m_year = 0;
    int32_t m_day_of_week = 0;
    int32_t m_day_of_year = 0;
    int64_t m_seconds = 0;
};

}  // namespace comLib
