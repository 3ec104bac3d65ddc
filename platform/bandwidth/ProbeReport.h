// The result of one probe test and the values that start one.
#pragma once

#include <cstdint>
#include <string>

namespace lumavo::bandwidth {

// One UDP test: datagrams of `length` bytes paced at `kbit` x 1024 bit/s for `seconds`.
struct ProbeParams {
    std::string client_name;  // carried for the log only
    std::string server_ip;    // dotted IPv4
    uint16_t server_port = 0;
    int report_interval = 0;  // seconds; kept for the report's interval id
    int seconds = 0;
    int kbit = 0;
    int length = 0;
    bool tcp = false;  // a TCP test: bytes paced over one connection, counted by the server
};

// Units: loss and late rate in percent of the datagrams sent; delay the mean round trip in ms;
// jitter the RFC 3550 estimate over round trips in ms; late = echoes back out of order or after
// the test's end; rate "<n> Bytes/sec" and total length from the bytes the server received.
struct ProbeReport {
    std::string error;         // empty for a completed test, else why there are no results
    int test_id = -1;
    double interval_start = 0;  // seconds of the test (on the probe's time scale)
    double interval_end = 0;
    std::string bytes_text;    // "<n> Bytes"
    std::string rate_text;     // "<n> Bytes/sec"
    double jitter = 0;
    int lost = 0;
    int total = 0;             // datagrams sent
    double loss_rate = 0;
    double delay = 0;
    int out_of_order = 0;
    int late = 0;
    double late_rate = 0;
    int total_length = 0;      // bytes the server received
};

}  // namespace lumavo::bandwidth
