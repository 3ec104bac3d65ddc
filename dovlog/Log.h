// dovLog: the leveled log of one process.
//
// Lines carry a level tag and a local time stamp ("[IT]11-04 09:05:03.007 - text") and go to the
// process's log file and the console; fatal and error lines also go to the log server when one is
// configured. Each module's level lives in a table shared by the user's processes: a line is
// written when its module's level is at least the line's level (0 fatal "[FR]", 1 error "[ER]",
// 2 warning "[WA]", 3 trace "[TR]", 4 info "[IT]", 5 debug "[DT]"; a new module starts at 9).
//
// Call Initialize before other threads log; after that any thread may call.
#pragma once

#define DOVLOG_API __attribute__((visibility("default")))

class DOVLOG_API Log {
public:
    Log() = delete;

    // Names the module (the first non-empty name counts) and, the first time, reads the settings,
    // connects the log server, opens the shared level table, archives the log folder's old files
    // and enters the module in the table.
    static void Initialize(const char* moduleName);
    // Opens "<log folder><name>.log", or "<log folder><module name>.log" for NULL, once.
    static void Open(const char* name);
    // The module's level in the shared table; -1 when the module has none.
    static int GetLogLevel();
    // Sets the module's level for every process.
    static void SetLogLevel(int level);

    // The text with a time stamp and no tag, whatever the level.
    static void Trace(const char* text);
    // A line of any level; levels other than 0 to 5 are tagged "[UNO:<level>]".
    static void Trace(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

    static void WFatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void WError(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void WWarn(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void WTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void WInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void WDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
};
