/*
 * Supplies the log manager's ordinary surroundings in one value: the real wall clock, the default
 * key file and level table, stdout, and the queue and retry limits towards the log server.
 */
#include "dovlog/LogEnvironment.h"

#include "dovlog/CdovLogShareMem.h"
#include "dovlog/LineQueue.h"
#include "platform/registry/KeyFile.h"

namespace dovlog {

LogEnvironment LogEnvironment::System() {
    LogEnvironment env;
    env.clock = [] { return std::chrono::system_clock::now(); };
    env.keyFilePath = lumavo::registry::KeyFile::DefaultPath();
    env.levelTableName = CdovLogShareMem::DefaultName();
    env.console = stdout;
    env.serverQueueBound = kServerQueueBound;
    env.serverRetryDelay = std::chrono::milliseconds(500);
    return env;
}

}  // namespace dovlog
