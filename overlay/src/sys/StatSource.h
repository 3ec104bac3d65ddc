// Where the statistics come from: /proc texts, the clock, file-system sizes and the adapter list.
// SystemStatSource reads the running system; tests hand ProcessStat and SystemStat a source of
// their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VYNFramework {

// One network interface with a hardware address, in the system's order.
struct Adapter {
    std::string name;
    std::string ip;  // first IPv4 address as dotted text, "0.0.0.0" when it has none
    bool loopback = false;
    std::vector<uint8_t> hardware;
};

// Size of one mounted file system.
struct DiskSpace {
    uint64_t total_bytes = 0;
    uint64_t available_bytes = 0;  // free space available to this user
    uint64_t device = 0;           // tells mounts of the same file system apart
};

class StatSource {
public:
    virtual ~StatSource() = default;
    // Whole text of a /proc file; false when it cannot be read.
    virtual bool read_text(const std::string& path, std::string& text) const = 0;
    virtual int processor_count() const = 0;
    // Clock ticks per second of the times in /proc (USER_HZ).
    virtual long clock_ticks_per_second() const = 0;
    // Monotonic time in 100-nanosecond units.
    virtual uint64_t now_100ns() const = 0;
    virtual bool disk_space(const std::string& mount_point, DiskSpace& space) const = 0;
    // Interfaces that have a hardware address; false when the system query fails.
    virtual bool adapters(std::vector<Adapter>& list) const = 0;
};

// The running system: /proc, sysconf, CLOCK_MONOTONIC, statvfs and getifaddrs.
class SystemStatSource : public StatSource {
public:
    bool read_text(const std::string& path, std::string& text) const override;
    int processor_count() const override;
    long clock_ticks_per_second() const override;
    uint64_t now_100ns() const override;
    bool disk_space(const std::string& mount_point, DiskSpace& space) const override;
    bool adapters(std::vector<Adapter>& list) const override;
};

}  // namespace VYNFramework
