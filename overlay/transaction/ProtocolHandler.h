// Protocol_Handler: a work item of the protocol engine on the overlay's workers.
#pragma once

#include <cstdint>
#include <string>

#include "log/Logger.h"
#include "src/worker/VYNMessageHandler.h"

namespace VYNFramework {

class VYNPMessage;

// Adds to the worker's handler what every transaction and event handler carries: the message
// it owns, the wrap flag of what it sends and the "[TransID=%s]" log. All handlers of one
// transaction name the transaction's id text as their channel, so they run in order on one
// worker. A handler belongs to whoever holds it until it is posted, then to the worker; the
// event handlers delete themselves at the end of run.
class Protocol_Handler : public VYNMessage_Handler {
public:
    Protocol_Handler() = default;
    // Deletes the message.
    ~Protocol_Handler() override;
    Protocol_Handler(const Protocol_Handler&) = delete;
    Protocol_Handler& operator=(const Protocol_Handler&) = delete;

    virtual int handle_timeout() = 0;
    // The class's name: the logger's name and the kind in log lines.
    virtual std::string get_name() const = 0;
    virtual uint8_t get_wrap() const { return m_wrap; }
    virtual void set_wrap(uint8_t wrap) { m_wrap = wrap; }
    virtual int check_message() = 0;

    // Deletes the current message and takes `message`.
    void set_message(VYNPMessage* message);
    VYNPMessage* get_message() const { return m_message; }

    // "[TransID=%s] %s" with the channel; levels other than 1, 3, 5, 7, 9 are written at 0.
    void log(int level, const char* format, ...) VYN_PRINTF_FORMAT(3, 4);

protected:
    // The handler's logger, named after get_name on first use.
    Logger& logger();

    VYNPMessage* m_message = nullptr;  // owned

private:
    bool m_logger_named = false;
    Logger m_log;
    uint8_t m_wrap = 0;
};

}  // namespace VYNFramework
