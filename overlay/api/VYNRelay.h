// The relay exports of the overlay client library: relay discovery, measurement and choice, the
// upload bandwidth, and the bandwidth-test pass-throughs over our probe.
#pragma once

#include "api/IPerfShim.h"
#include "log/LogConf.h"
#include "services/iRelayServer.h"

#define VYN_RELAY_API extern "C" __attribute__((visibility("default")))

// Configures the poll thread (fetch interval) and the detector (user, datagram length, test
// band, duration, report interval, relay-test interval, measuring on); true when the probe's
// InitIPerf returned 0. May be called again.
VYN_RELAY_API bool InitRelayManager(const char* local_user, const char* area, int buff_len,
                                    int band_width, int time_len, int display_interval, int iperf_c,
                                    const char* local_ip, int get_relay_interval,
                                    int detect_interval, int iperf_a, int iperf_b, int reserved,
                                    bool detect_continue, const VYNFramework::LogConf* log_conf);
// Starts the poll and detector threads unless they run; true.
VYN_RELAY_API bool StartRelayManager();
// Switches measuring on or off; true.
VYN_RELAY_API bool SetDetectContinue(bool on);
// The best relays first, at most `max`, leaving out the `count` addresses (stopping at a null
// one); false (and *out_count 0) for a null array or when no relay is known.
VYN_RELAY_API bool GetRelayServer(const char** excluded, int count,
                                  VYNFramework::iRelayServer* out, int max, int* out_count);
// Stops both threads (10000 ms each at most) and removes every relay; true.
VYN_RELAY_API bool StopRelayManager();
// The current upload bandwidth in K (-1 before a measurement); writes current and maximum.
VYN_RELAY_API int GetUpBandWidth(int* current, int* maximum);

// Pass-throughs to the probe's C functions.
VYN_RELAY_API int startIPerfServer(int a1, int a2, const char* a3, int a4, int b1, int b2, int b3, int b4,
                                   IPerfLogBlock block);
VYN_RELAY_API int stopIPerfServer(int x);
VYN_RELAY_API int doIPerfUDPOperate(const char* client, const char* server, int port, int interval,
                                    int seconds, int kbit, int length, IPerfReportCallback report,
                                    int* id);
VYN_RELAY_API int doIPerfTCPOperate(const char* client, const char* server, int port, int interval,
                                    int seconds, int kbit, int length, IPerfReportCallback report,
                                    int* id);
VYN_RELAY_API int doStopIPerfOperate(int id);
