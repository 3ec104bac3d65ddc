// LogAppenderFile: writes log lines to files in one folder, rotated by line count or by size.
#pragma once

#include <cstdint>
#include <string>

#include "comlib/Mutex.h"
#include "log/LogAppender.h"
#include "log/LogSource.h"

namespace VYNFramework {

// Two modes, chosen by the file limit:
// - line count (file limit 0): files "<tag>.<MM.DD.hh-mm-ss>.log" named after the local time of
//   their opening; every kLineLimit-th line starts a new file. An existing file is never
//   truncated: when the stamped name is taken (a rotation within the same second), the new file
//   is "<tag>.<stamp>.<n>.log" with the first free n from 1.
// - size (file limit N > 0): "<tag>.log", appended to; once it has reached the size limit it
//   becomes "<tag>.log.1", older backups move up by one and at most N-1 backups are kept.
// Each line is written with its line break in one system call, so the file is complete when the
// process dies. A file that cannot be opened drops the lines without a report.
//
// Every operation takes the appender's own (recursive) mutex; any thread may call them.
class LogAppenderFile final : public LogAppender {
public:
    static constexpr int kLineLimit = 102400;
    static constexpr int kInitialFileLimit = 50;
    static constexpr int64_t kInitialSizeLimit = 10 * 1024 * 1024;

    // source gives the local time of the stamped names (null: system_log_source()).
    explicit LogAppenderFile(LogSource* source = nullptr);
    ~LogAppenderFile() override;

    // Opens the current file of the mode with tag name ("log" when null).
    void open(const char* name) override;
    void close() override;
    void write(const char* line) override;

    // Sets the folder from the configured text: "./" prefixes and one trailing "/" are dropped, a
    // relative folder is resolved against the current working folder, "./" alone stays ".".
    void set_directory(const std::string& dir);
    // A negative limit becomes 0.
    void set_file_limit(int max_files);
    // Bytes; 0 disables the size test.
    void set_size_limit(int64_t bytes);
    void set_source(LogSource* source);

    std::string directory() const;
    // Path of the open stamped file (line-count mode); empty before the first one.
    std::string current_file() const;

    // -1 when name does not begin with base, 0 when nothing follows base, else the leading digits
    // after base and one more character (0 when there are none).
    static int backup_index(const std::string& base, const std::string& name);
    // Whether the index of a is below that of b (the digits of the last "."-piece, or of the piece
    // before a last "gz"); false when either is empty.
    static bool compare_log_index(const std::string& a, const std::string& b);

private:
    bool size_mode() const { return m_file_limit > 0; }
    void open_base_file(bool append);
    void open_stamped_file();
    void rotate_numbered();
    int highest_backup_index() const;

    mutable comLib::Mutex m_mutex;  // guards everything below
    LogSource* m_source;
    int m_fd = -1;
    std::string m_current_file;  // stamped file (line-count mode)
    int m_lines = 0;             // lines since the last rotation (line-count mode)
    int m_backups = 0;           // highest backup number believed present (size mode)
    std::string m_tag;
    std::string m_base;  // tag + ".log" (size mode)
    int m_file_limit = kInitialFileLimit;
    int64_t m_size = 0;  // bytes counted into the current file (size mode)
    int64_t m_size_limit = kInitialSizeLimit;
    std::string m_dir = ".";
};

}  // namespace VYNFramework
