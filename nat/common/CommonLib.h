// commonLib: the overlay runtime's utility classes as pellam names them. pellam links the
// overlay's runtime library and uses the same classes; only the logger's set-up and line layout
// differ (see p2p/stun/pellam_log.h).
#pragma once

#include <sys/time.h>

#include "comlib/Mutex.h"
#include "comlib/ScopedLock.h"
#include "comlib/SingleEvent.h"
#include "log/LogAppender.h"
#include "log/LogAppenderFile.h"
#include "log/LogCore.h"
#include "log/LogLevel.h"
#include "log/Logger.h"
#include "src/sys/TimeOfDay.h"

namespace commonLib {

using Mutex = comLib::Mutex;              // recursive
using ScopedLock = comLib::ScopedLock;    // enters its mutex at most once
using SingleEvent = comLib::SingleEvent;  // pellam uses auto-reset, initially clear
using Logger = VYNFramework::Logger;
using LogCore = VYNFramework::LogCore;
using LogAppender = VYNFramework::LogAppender;
using LogAppenderConsole = VYNFramework::LogAppenderConsole;
using LogAppenderShareMem = VYNFramework::LogAppenderShareMem;
using LogAppenderFile = VYNFramework::LogAppenderFile;
using LogSource = VYNFramework::LogSource;
using VYNFramework::timeval_add;
using VYNFramework::timeval_sub;

// The wall-clock time value; 0, or -1 with errno EINVAL for a null argument.
inline int gettimeofday(timeval* tv) {
    return VYNFramework::vyn_gettimeofday(tv);
}

}  // namespace commonLib
