// The bandwidth library's C functions over our probe (platform/bandwidth), as the pass-through
// exports call them. Durations are seconds of the probe's time scale (SetIPerfSecondMs).
#pragma once

extern "C" {

// The 152-byte log block InitIPerf takes by value; the probe keeps no log of its own.
struct IPerfLogBlock {
    unsigned char bytes[152];
};

// One report per started test: format text (an error text for a failed test), interval id,
// interval start and end, bytes text, rate text ("<n> Bytes/sec"), jitter, lost, total, loss
// rate, delay, out-of-order count, late count, late rate, total length, test id.
typedef void (*IPerfReportCallback)(const char* format, int interval_id, double start, double end,
                                    const char* bytes, const char* rate, double jitter, int lost,
                                    int total, double loss_rate, double delay, int out_of_order,
                                    int late, double late_rate, int total_length, int test_id);

// 0.
int InitIPerf(int a, int b, const char* local_ip, int c, IPerfLogBlock block);
// Serves probe tests on UDP port `port` (0: none); the server id (>= 1), else -1.
int StartIPerfServer(int b1, int b2, int port, int b4);
int StopIPerfServer(int server_id);
// Stops every test and waits for them; 0.
int StopIPerfService();
// Starts a UDP test; 0 and *id, else -1.
int DoIPerfUDPOperate(const char* client, const char* server, int port, int interval, int seconds,
                      int kbit, int length, IPerfReportCallback report, int* id);
// Starts a TCP test (bytes paced over one connection); 0 and *id, else -1.
int DoIPerfTCPOperate(const char* client, const char* server, int port, int interval, int seconds,
                      int kbit, int length, IPerfReportCallback report, int* id);
int DoStopIPerfOperate(int id);
// Milliseconds of one second of test time (1000 by default).
void SetIPerfSecondMs(int ms);
}
