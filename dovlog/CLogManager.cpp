/*
 * Turns log calls into stamped lines and hands them to the log file and, for the severe levels, to
 * the log-server queue. Initialize has to store a module name before Open does anything, and a
 * level exists only once the module is registered in the shared table. Write checks that level
 * first and formats only lines that pass, while Trace skips the check; both end in Emit, which
 * reads two atomic flags instead of taking the mutex.
 */
#include "dovlog/CLogManager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "dovlog/LogArchive.h"
#include "dovlog/LogLevel.h"
#include "dovlog/LogSettings.h"
#include "dovlog/LogStamp.h"
#include "dovlog/ServerAddress.h"

namespace dovlog {
namespace {

constexpr size_t kTextBufferSize = 512;  // a formatted text is cut to 511 characters

std::optional<LogEnvironment>& ProcessEnvironment() {
    static std::optional<LogEnvironment> env;
    return env;
}

}  // namespace

CLogManager::CLogManager(LogEnvironment env)
    : m_env(std::move(env)),
      m_table(m_env.levelTableName),
      m_file(m_env.console),
      m_sender(m_env.serverQueueBound, m_env.serverRetryDelay, m_env.console) {}

CLogManager::~CLogManager() {
    StopServer();
}

void CLogManager::SetProcessEnvironment(LogEnvironment env) {
    ProcessEnvironment() = std::move(env);
}

CLogManager& CLogManager::Instance() {
    // The exit handler runs after this static is set, so its own Instance() call finds the
    // finished object.
    static CLogManager* instance = [] {
        auto& env = ProcessEnvironment();
        auto* manager = new CLogManager(env ? std::move(*env) : LogEnvironment::System());
        std::atexit([] { Instance().StopServer(); });
        return manager;
    }();
    return *instance;
}

void CLogManager::Initialize(const char* moduleName) try {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (moduleName && m_moduleName.empty()) m_moduleName = moduleName;
    if (m_moduleName.empty() || m_initialized) return;
    // Set before the work starts: if a later step throws, the remaining steps stay undone and no
    // later call repeats them.
    m_initialized = true;

    LogSettings settings = LogSettings::Read(lumavo::registry::KeyFile(m_env.keyFilePath));
    m_folder = settings.folder;
    if (!settings.serverText.empty()) {
        ServerAddress server = ParseServerText(settings.serverText);
        m_sender.Start(server.address, server.port);
        m_serverEnabled = true;
    }
    m_table.Open(settings.seeds);
    // Open waits for the mutex held here, so an earlier run's file can be moved away before Open
    // truncates it.
    ArchiveLogFolder(m_folder);
    m_table.Register(m_moduleName);
} catch (...) {
}

void CLogManager::Open(const char* name) try {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_moduleName.empty() || m_fileOpened) return;
    // The result is not looked at: after a failed open the flag is still set, and lines reach the
    // console alone.
    m_file.Open(m_folder + (name ? name : m_moduleName) + ".log");
    m_fileOpened = true;
} catch (...) {
}

// Only a found slot is cached. A miss is looked up again under the mutex, so a module registered
// later is still picked up.
LogLevelSlot* CLogManager::ModuleSlot() {
    LogLevelSlot* slot = m_slot.load(std::memory_order_acquire);
    if (slot) return slot;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_moduleName.empty()) return nullptr;
    slot = m_table.Find(m_moduleName);
    if (slot) m_slot.store(slot, std::memory_order_release);
    return slot;
}

int CLogManager::GetLogLevel() {
    LogLevelSlot* slot = ModuleSlot();
    return slot ? CdovLogShareMem::LoadLevel(slot) : kLevelNone;
}

void CLogManager::SetLogLevel(int level) {
    if (LogLevelSlot* slot = ModuleSlot()) CdovLogShareMem::StoreLevel(slot, level);
}

void CLogManager::Write(int level, const char* format, va_list args) {
    int moduleLevel = GetLogLevel();
    // The test for a negative module level is needed for negative line levels: with module level
    // -1, a line of level -2 would pass the second test.
    if (moduleLevel < 0 || moduleLevel < level || !format) return;
    try {
        char line[kMaxTagLength + kStampLength + kTextBufferSize + 1];
        size_t length = FormatLevelTag(level, line);
        length += FormatStamp(m_env.clock(), line + length);
        int n = std::vsnprintf(line + length, kTextBufferSize, format, args);
        // vsnprintf returns the length of the uncut text: for 600 characters only 511 are in the
        // buffer, so 511 is added. On a negative result the line keeps just its tag and stamp.
        if (n > 0) length += std::min(static_cast<size_t>(n), kTextBufferSize - 1);
        Emit(level, std::string_view(line, length));
    } catch (...) {
    }
}

void CLogManager::Trace(const char* text) {
    if (!text) return;
    try {
        char stamp[kStampLength + 1];
        std::string line(stamp, FormatStamp(m_env.clock(), stamp));
        line += text;
        // The level is not printed here; it only gets the line past Emit's server test.
        Emit(kLevelFatal, line);
    } catch (...) {
    }
}

// CFileLog also does the console print, so before Open a line reaches neither file nor console,
// but may still go to the server.
void CLogManager::Emit(int level, std::string_view line) {
    if (m_fileOpened.load(std::memory_order_acquire)) m_file.Write(line);
    if (level <= kHighestServerLevel && m_serverEnabled.load(std::memory_order_acquire)) {
        m_sender.Push(std::string(line));
    }
}

void CLogManager::StopServer() {
    // Cleared first, so that new lines stop being queued before the sender is stopped.
    m_serverEnabled = false;
    m_sender.Stop();
}

}  // namespace dovlog
