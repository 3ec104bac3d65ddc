/*
 * Sets the default log name first, then opens the logger that VELTRO_LOG writes through.
 */
#include "client/common/ClientLog.h"

namespace {

ILogger* OpenClientLogger() {
    lumavo::log::SetDefaultName("Veltro", "Veltro");
    return OpenLogger("", nullptr, 31, 6, 2097152, 10);
}

}  // namespace

ILogger* g_pLogger = OpenClientLogger();
