// The exported C functions of the overlay client library (libVYNClient.so).
//
// Every function returns an overlay result code (0 SUCCESS) unless said otherwise, takes plain
// values and never throws. Any thread may call them.
#pragma once

#include <cstdint>

#include "log/LogConf.h"
#include "transport/SocketCallbacks.h"

#define VYN_API extern "C" __attribute__((visibility("default")))

// Starts the framework: log configuration, the UDP socket on local_ip:local_port (a system port
// when that one is taken), timer threads, worker pool, value-store timer, transport thread and
// simulator thread. A running framework is stopped first. INVALID_PARAM for an ip text under 7
// characters or port 0, SOCKET_ERROR when the socket cannot be opened; nothing then keeps
// running and logging is shut down. The second address is not used; a null log_conf leaves the
// logging as it is.
VYN_API int initVYNFramework(const char* local_ip, uint16_t local_port, const char* second_ip,
                             uint16_t second_port, const VYNFramework::LogConf* log_conf);
// Stops every thread of the framework, closes its socket, frees its singletons and shuts the
// logging down. INVALID_STATE unless the framework runs.
VYN_API int destroyVYNFramework();

// Transaction time-out, keep-alive interval base and keep-alive time-out, in seconds. Returns a
// bit mask of the values taken: 1, 2 and 4; a value below 1 (or too large to hold in
// milliseconds) is refused and keeps the old one.
VYN_API int setTimeout(int transaction_timeout, int keepalive_base, int keepalive_timeout);
// Writes the three values (seconds) to the outputs that are not null; 0.
VYN_API int getTimeout(int* transaction_timeout, int* keepalive_base, int* keepalive_timeout);
// Installs the application's packet filter and wrapping function (null removes one) into the
// socket of `transport_type` and writes its descriptor to `socket` (when not null).
// SOCKET_ERROR, with nothing written, when the framework has no such socket.
VYN_API int setVYNSocketCallback(int transport_type, SocketParseCallback parse,
                                 SocketIndicationCallback indication, int* socket);

// Switches the packet simulator on or off; stays off without a UDP socket. 0.
VYN_API int initSimulator(bool enable);
// Loss percentages 0..100: INVALID_PARAM for the first value outside (nothing stored), else for
// the second outside (the first kept). The second is only kept for the caller.
VYN_API int setPacketLoss(int loss_rate, int second_loss_rate);
VYN_API int getPacketLoss(int* loss_rate, int* second_loss_rate);
// Delays in ms, below 0 stored as 0; the second is only kept for the caller. 0.
VYN_API int setPacketDelay(int delay, int second_delay);
VYN_API int getPacketDelay(int* delay, int* second_delay);
