// Process-wide objects of the library, constructed at load in this order and destroyed at unload
// in the reverse order: the executor, the logger, the load/unload log lines.
#include "biz/Services/AsyncTaskExecutorImpl.h"
#include "biz/Tools/BizLog.h"

namespace {

AsyncTaskExecutorImpl g_executor;
ILogger* const g_bizLogger = OpenLogger("", nullptr, 31, 6, 0x200000, 10);

// Logs the load and the unload of the library; the executor's workers are joined after it.
struct LibraryEntry {
    LibraryEntry() { BIZ_LOG("talvobiz init."); }
    ~LibraryEntry() { BIZ_LOG("talvobiz uninit."); }
} g_libraryEntry;

}  // namespace

AsyncTaskExecutorImpl& AsyncTaskExecutorImpl::Instance() {
    return g_executor;
}

ILogger* BizLogger() {
    return g_bizLogger;
}
