/*
 * Routes the library's log lines into one process-wide LogState. The printf-style functions format
 * into a fixed buffer and write through the nameless logger; the core passes lines to the
 * share-memory and file appenders, each wrapped in a NamelessLine that trims the header. Those
 * appenders are opened by the first set-up with a level other than 0.
 */
#include "nat/p2p/stun/pellam_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "log/LogFileUtil.h"
#include "nat/p2p/stun/pellam_thread.h"

namespace pellam {

constexpr size_t kTextSize = 1000;  // at most 999 characters of a C entry point's text

namespace {

constexpr char kNamelessMark[] = "(0)][]";

}  // namespace

void LogState::NamelessLine::write(const char* line) {
    // The header is "[LV][MM.DD hh:mm:ss.mmm]-[<tid>(0)][<name>]"; a nameless logger's "[]" goes.
    const char* mark = std::strstr(line, kNamelessMark);
    // A mark more than 64 bytes in is taken as message text, not header, and the line goes on
    // unchanged.
    if (mark == nullptr || mark - line > 64) {
        m_next.write(line);
        return;
    }
    // Keeps the mark's first four characters, "(0)]", and resumes after all six, so "[7(0)][]
    // text" becomes "[7(0)] text".
    std::string trimmed(line, static_cast<size_t>(mark - line) + 4);
    trimmed += mark + sizeof kNamelessMark - 1;
    m_next.write(trimmed.c_str());
}

LogState::LogState(commonLib::LogSource* source) : m_file(source) {
    m_core.set_source(source);
    m_file.set_file_limit(0);  // dated files, a new one every 102400 lines, no backups
}

void LogState::set_source(commonLib::LogSource* source) {
    m_core.set_source(source);
    m_file.set_source(source);
}

// The appenders are opened once and keep their first directory and name; a later call changes
// m_path and the threshold. Level 0 returns early and so does not switch off logging that is
// already on.
void LogState::set_up(const char* folder, const char* name, int level) {
    if (level == 0) return;
    m_path = VYNFramework::join_path(VYNFramework::current_dir(), folder ? folder : "") + "/";
    VYNFramework::make_dirs(m_path);
    if (!m_appenders_open) {
        m_appenders_open = true;
        m_file.set_directory(m_path);
        m_core.open_appender(m_share_mem_out, name);
        m_core.open_appender(m_file_out, name);
        m_console.open(name);
    }
    m_core.set_threshold(level);
}

LogState& pellam_log_state() {
    static LogState* state = new LogState();  // used by static objects until the process ends
    return *state;
}

}  // namespace pellam

void pellam_log_setup(const char* folder, const char* name, int level) {
    pellam::pellam_log_state().set_up(folder, name, level);
}

namespace {

using LevelEntry = void (commonLib::Logger::*)(const char*, ...);

// Formats into a 1000-byte text and writes it through the nameless logger.
void write_nameless(int level, LevelEntry entry, const char* format, va_list args) {
    pellam::LogState& state = pellam::pellam_log_state();
    // Refused levels leave before any formatting, so a silent log costs little.
    if (!state.core().admits(level)) return;
    // vsnprintf cuts longer text to 999 characters plus the zero. The result is then written
    // through "%s", so a percent sign in it is not read as a format again.
    char text[pellam::kTextSize];
    if (std::vsnprintf(text, sizeof text, format, args) < 0) text[0] = '\0';
    (state.nameless_logger().*entry)("%s", text);
}

}  // namespace

void pellam_log_detail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    write_nameless(VYNFramework::LOG_DEBUG, &commonLib::Logger::debug, format, args);
    va_end(args);
}

void pellam_log_warn(const char* format, ...) {
    va_list args;
    va_start(args, format);
    write_nameless(VYNFramework::LOG_WARN, &commonLib::Logger::warn, format, args);
    va_end(args);
}

void pellam_log_error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    write_nameless(VYNFramework::LOG_ERROR, &commonLib::Logger::error, format, args);
    va_end(args);
}

void pellam_log_fatal(const char* format, ...) {
    va_list args;
    va_start(args, format);
    write_nameless(VYNFramework::LOG_FATAL, &commonLib::Logger::fatal, format, args);
    va_end(args);
}

void pellam_log_info(const char* format, ...) {
    va_list args;
    va_start(args, format);
    write_nameless(VYNFramework::LOG_INFO, &commonLib::Logger::info, format, args);
    va_end(args);
}

// The text needs no terminating zero, because len is passed as the precision and bounds the read.
void pellam_log_sink(int level, const char* text, int len) {
    pellam_register_this_thread();
    // A negative precision would count as absent and let printf read up to a zero byte, so a
    // negative len becomes 0, as does the length of a null text.
    if (text == nullptr || len < 0) len = 0;
    // The text is data, never a format.
    if (level >= 3 && level <= 6)
        pellam_log_info("%.*s", len, text ? text : "");
    else if (level == 2)
        pellam_log_error("%.*s", len, text ? text : "");
    else if (level == 1)
        pellam_log_fatal("%.*s", len, text ? text : "");
}
