/*
 * Frees the owned message, names the logger on first use and drops lines of levels that are not
 * admitted before any formatting is done.
 */
#include "transaction/ProtocolHandler.h"

#include <cstdarg>
#include <cstdio>

#include "node/LevelLog.h"
#include "protocol/VYNPMessage.h"

namespace VYNFramework {

Protocol_Handler::~Protocol_Handler() {
    delete m_message;
}

void Protocol_Handler::set_message(VYNPMessage* message) {
    // Passing the message already held must not delete it, or m_message would point at freed
    // memory.
    if (message != m_message) delete m_message;
    m_message = message;
}

Logger& Protocol_Handler::logger() {
    if (!m_logger_named) {
        m_log.set_name("%s", get_name().c_str());
        m_logger_named = true;
    }
    return m_log;
}

void Protocol_Handler::log(int level, const char* format, ...) {
    if (!level_admitted(level)) return;
    va_list args;
    va_start(args, format);
    vlog_tagged(logger(), level, "TransID", get_channel().c_str(), format, args);
    va_end(args);
}

}  // namespace VYNFramework
