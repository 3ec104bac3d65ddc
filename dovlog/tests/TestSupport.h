// Helpers of the dovLog tests: a private temporary folder, a private level table, a fixed clock.
#pragma once

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace dovlog::test {

// A fresh folder below $LUMAVO_TEST_TMP, removed at the end.
class TempFolder {
public:
    TempFolder() {
        static std::atomic<int> counter{0};
        const char* base = std::getenv("LUMAVO_TEST_TMP");
        m_path = std::filesystem::path(base ? base : "/tmp") /
                 ("dovlog-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string operator/(const std::string& rel) const { return (m_path / rel).string(); }
    std::string Path() const { return m_path.string(); }

private:
    std::filesystem::path m_path;
};

// A level-table name of this test process, unlinked at the end.
class TableName {
public:
    TableName() {
        static std::atomic<int> counter{0};
        m_name = "/dovlog-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        shm_unlink(m_name.c_str());
    }
    ~TableName() { shm_unlink(m_name.c_str()); }
    TableName(const TableName&) = delete;
    TableName& operator=(const TableName&) = delete;

    const std::string& str() const { return m_name; }

private:
    std::string m_name;
};

// A wall-clock time given in local time.
inline std::chrono::system_clock::time_point LocalTime(int year, int month, int day, int hour,
                                                       int minute, int second, int millis = 0) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm)) +
           std::chrono::milliseconds(millis);
}

inline std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

// Everything written so far to a FILE* made by tmpfile().
inline std::string Contents(FILE* file) {
    std::fflush(file);
    std::string text;
    std::rewind(file);
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, file)) > 0;) text.append(buf, n);
    std::fseek(file, 0, SEEK_END);
    return text;
}

}  // namespace dovlog::test
