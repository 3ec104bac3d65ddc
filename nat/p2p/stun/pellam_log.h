// pellam's logging: a main logger for the library's classes and a nameless one for the C entry
// points and the engine's (pj layer) lines, both on one logging core of their own whose lines
// carry a blank before the text. As exported, logging is off: the set-up with level 0 creates
// nothing.
#pragma once

#include <string>

#include "nat/common/CommonLib.h"

namespace pellam {

// One logging system of pellam: the process-wide one is pellam_log_state(); tests make their own.
// set_up is called from one thread (the library's start); loggers may be used from any thread.
class LogState {
public:
    // source: the local time and thread id of lines and file names (null: the system's).
    explicit LogState(commonLib::LogSource* source = nullptr);
    LogState(const LogState&) = delete;
    LogState& operator=(const LogState&) = delete;

    // Level 0: nothing. Otherwise the log path becomes "<current folder>/<folder>/", its folders
    // are made, the appenders are made and opened with `name` the first time (the file appender
    // writes "<name>.<MM.DD.hh-mm-ss>.log" there and starts a new file every 102400 lines), and
    // the level is set.
    void set_up(const char* folder, const char* name, int level);

    // Replaces the time and thread-id source of lines and file names (null: the system's).
    void set_source(commonLib::LogSource* source);

    commonLib::Logger& main_logger() { return m_main; }
    commonLib::Logger& nameless_logger() { return m_nameless; }
    commonLib::LogCore& core() { return m_core; }
    std::string log_path() const { return m_path; }
    std::string current_file() const { return m_file.current_file(); }

private:
    // Drops the empty name bracket of the nameless logger's lines, then hands them on.
    class NamelessLine final : public commonLib::LogAppender {
    public:
        explicit NamelessLine(commonLib::LogAppender& next) : m_next(next) {}
        void open(const char* name) override { m_next.open(name); }
        void close() override { m_next.close(); }
        void write(const char* line) override;

    private:
        commonLib::LogAppender& m_next;
    };

    commonLib::LogCore m_core{" "};
    commonLib::Logger m_main{m_core, nullptr};
    commonLib::Logger m_nameless{m_core, nullptr};
    commonLib::LogAppenderConsole m_console;  // made, never attached
    commonLib::LogAppenderShareMem m_share_mem;
    commonLib::LogAppenderFile m_file;
    NamelessLine m_share_mem_out{m_share_mem};
    NamelessLine m_file_out{m_file};
    bool m_appenders_open = false;
    std::string m_path = "./";
};

// The process-wide logging of the library (lives until the process ends).
LogState& pellam_log_state();

}  // namespace pellam

// Set-up of the process-wide logging (the library calls it once with "pellam_log", "pellam", 0).
void pellam_log_setup(const char* folder, const char* name, int level);

// printf-style lines of the nameless logger at DT, WA, ER, FR and IF; at most 999 characters.
void pellam_log_detail(const char* format, ...) __attribute__((format(printf, 1, 2)));
void pellam_log_warn(const char* format, ...) __attribute__((format(printf, 1, 2)));
void pellam_log_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void pellam_log_fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
void pellam_log_info(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The pj layer's log output: registers the calling thread with the pj layer when needed; levels 3
// to 6 go to pellam_log_info, 2 to pellam_log_error, 1 to pellam_log_fatal, others are dropped.
void pellam_log_sink(int level, const char* text, int len);
