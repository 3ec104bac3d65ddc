// The exported C functions of the overlay client library (libVYNClient.so).
//
// Every function returns an overlay result code (0 SUCCESS) unless said otherwise, takes plain
// values and never throws. Any thread may call them.
#pragma once

#include <cstdint>

#include "log/LogConf.h"
#include "node/IDHTNode.h"
#include "node/LogonInfo.h"
#include "services/ValueComposer.h"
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

// Joins the overlay through the bootstrap super node (its ip text and UDP port are read), logs
// in with the authentication message (forced: another logon of the user is replaced) and stores
// the client node through out_node. Blocks up to the transaction time-out + 3000 ms (3000 ms more
// after PLEASE_WAIT). 0, INVALID_PARAM without authentication message, user name or bootstrap,
// BOOTSTRAP_FAIL when no result came, or the failure's code (a response status such as 404).
// Joining again replaces the previous join. The reserved values are not used.
VYN_API int joinVYN(const char* authen, int authen_len, int reserved1,
                    const VYNFramework::PeerAddress* bootstrap, int reserved2, int service_type,
                    VYNFramework::IDHTApplication* app, const char* user_name,
                    VYNFramework::IDHTNode** out_node);
// As joinVYN with a try login: when the user is logged on elsewhere the result is 410 and up to
// *logon_count (room on entry) of the other logons are copied to `logons`, *logon_count becoming
// the number copied (left as it is when nothing is copied).
VYN_API int tryJoinVYN(const char* user_name, int user_name_len, const char* authen, int authen_len,
                       const VYNFramework::PeerAddress* bootstrap, int reserved, int service_type,
                       VYNFramework::IDHTApplication* app, VYNFramework::IDHTNode** out_node,
                       VYNFramework::LogonInfo* logons, int* logon_count);
// Leaves the overlay when joined (a Leave to the current super node; the node is disconnected at
// once). Always true.
VYN_API bool leaveVYN();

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

// Installs the process's crash handler (first call) and sets the crash report: a crash leaves a
// dump in the dump folder and posts it with product, user name, versions and public address to
// http://host:port/; with delete_after_upload 1 the dump is removed after a 2xx answer. Texts are
// read up to their zero byte; a length of 0 (for the product: not above 0) keeps the stored
// value; a relative folder is taken from the current folder now. Later calls change the report
// settings, not the folder of the installed handler. INVALID_PARAM (nothing changes) without a
// host or with port 0.
VYN_API int initbreakpad(const char* host, int host_length, uint16_t port, const char* dump_folder,
                         int dump_folder_length, const char* product, int product_length,
                         const char* version, int version_length, uint8_t delete_after_upload);
// Removes the crash handler when installed; the earlier signal dispositions return. 0.
VYN_API int destroybreakpad();

// A new, empty value composer. The caller owns it and deletes it through its virtual destructor;
// null when memory runs out.
VYN_API VYNFramework::ValueComposer* CeateValueComposer();
