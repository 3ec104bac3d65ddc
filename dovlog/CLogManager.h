// The state behind the exported class Log: the module name, the log folder, the log file, the
// shared level table and the log-server sender.
//
// One object serves the process (Instance(), created on first use and never deleted; its sender
// thread is stopped and joined at exit); tests create their own with a test environment.
// Any thread may write lines; Initialize and Open are serialised. A line below the module's level
// costs two atomic loads once the module's slot is known.
#pragma once

#include <atomic>
#include <cstdarg>
#include <mutex>
#include <string>
#include <string_view>

#include "dovlog/CFileLog.h"
#include "dovlog/CdovLogShareMem.h"
#include "dovlog/LogEnvironment.h"
#include "dovlog/LogServerSender.h"

namespace dovlog {

class CLogManager {
public:
    explicit CLogManager(LogEnvironment env);
    ~CLogManager();
    CLogManager(const CLogManager&) = delete;
    CLogManager& operator=(const CLogManager&) = delete;

    // The process's manager, built from the environment given to SetProcessEnvironment before
    // the first call, else from LogEnvironment::System().
    static CLogManager& Instance();
    static void SetProcessEnvironment(LogEnvironment env);

    // Stores the first non-empty module name; the first call with a name reads the settings,
    // starts the log-server sender, opens the level table, archives the log folder and enters
    // the module. Later calls change nothing.
    void Initialize(const char* moduleName);
    // Once a module name is stored: opens "<folder><name or module name>.log" (once).
    void Open(const char* name);
    // The module's level in the shared table; -1 when it has none.
    int GetLogLevel();
    void SetLogLevel(int level);

    // Whether a line of the level would be written: the module's level is at least `level`. Once
    // the module's slot is known this is two loads, inline, so that callers skip a suppressed
    // line before they touch their arguments.
    bool Enabled(int level) {
        LogLevelSlot* slot = m_slot.load(std::memory_order_acquire);
        const int moduleLevel = slot ? CdovLogShareMem::LoadLevel(slot) : GetLogLevel();
        return moduleLevel >= 0 && moduleLevel >= level;
    }
    // A line of the given level, printf-style: written when the module's level is at least
    // `level`; lines up to the error level also go to the log server.
    void Write(int level, const char* format, va_list args);
    // The text with a stamp and no tag, whatever the level, to the file and the server.
    void Trace(const char* text);

    // Ends the log-server sender thread; later lines for the server are dropped.
    void StopServer();

private:
    LogLevelSlot* ModuleSlot();
    void Emit(int level, std::string_view line);

    const LogEnvironment m_env;
    std::mutex m_mutex;  // the module name, folder and flags below while they are being set
    std::string m_moduleName;
    std::string m_folder;
    bool m_initialized = false;
    std::atomic<bool> m_fileOpened{false};
    std::atomic<bool> m_serverEnabled{false};
    std::atomic<LogLevelSlot*> m_slot{nullptr};  // the module's slot, kept once found
    CdovLogShareMem m_table;
    CFileLog m_file;
    LogServerSender m_sender;
};

}  // namespace dovlog
