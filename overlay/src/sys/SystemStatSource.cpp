/*
 * Fetches raw statistics from the running Linux system for the measuring classes. Each method is
 * an independent query that keeps no state in the object. Failures come back as false, or as a
 * usable positive default for the processor count and tick rate, which callers divide by.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <sstream>

#include "src/sys/StatSource.h"

namespace VYNFramework {
namespace {

// The reference points into the vector and holds only until the next insertion.
Adapter& adapter_named(std::vector<Adapter>& list, const char* name) {
    for (Adapter& a : list)
        if (a.name == name) return a;
    list.push_back(Adapter{name, "0.0.0.0", false, {}});
    return list.back();
}

}  // namespace

bool SystemStatSource::read_text(const std::string& path, std::string& text) const {
    std::ifstream in(path);
    if (!in) return false;
    std::ostringstream all;
    // Reads to the end of the stream, since /proc files report a size of 0 and cannot be read by
    // size.
    all << in.rdbuf();
    text = all.str();
    return !in.bad();
}

int SystemStatSource::processor_count() const {
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

long SystemStatSource::clock_ticks_per_second() const {
    const long hz = sysconf(_SC_CLK_TCK);
    return hz > 0 ? hz : 100;
}

uint64_t SystemStatSource::now_100ns() const {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // 5 s and 250 ns become 50000002 units; the remainder below 100 ns is dropped.
    return static_cast<uint64_t>(ts.tv_sec) * 10000000u + static_cast<uint64_t>(ts.tv_nsec) / 100u;
}

bool SystemStatSource::disk_space(const std::string& mount_point, DiskSpace& space) const {
    struct statvfs fs {};
    struct stat st {};
    if (statvfs(mount_point.c_str(), &fs) != 0 || stat(mount_point.c_str(), &st) != 0) return false;
    // Block counts are in units of f_frsize, not f_bsize.
    space.total_bytes = static_cast<uint64_t>(fs.f_blocks) * fs.f_frsize;
    // f_bavail leaves out the blocks reserved for root, unlike f_bfree.
    space.available_bytes = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
    space.device = st.st_dev;
    return true;
}

bool SystemStatSource::adapters(std::vector<Adapter>& list) const {
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0) return false;
    // Built aside so that a failed query leaves the caller's list untouched.
    std::vector<Adapter> found;
    for (ifaddrs* i = all; i != nullptr; i = i->ifa_next) {
        // getifaddrs gives one entry per address, so an interface appears several times. This pass
        // takes the link-layer entries, which fix the order and the hardware addresses; the next
        // one adds IPv4 to the adapters found here.
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_PACKET) continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(i->ifa_addr);
        if (link->sll_halen == 0) continue;
        Adapter& a = adapter_named(found, i->ifa_name);
        a.loopback = (i->ifa_flags & IFF_LOOPBACK) != 0;
        a.hardware.assign(link->sll_addr, link->sll_addr + link->sll_halen);
    }
    for (ifaddrs* i = all; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
        for (Adapter& a : found) {
            // Once an address is set, later ones of the same interface are skipped, so the first
            // is kept.
            if (a.name != i->ifa_name || a.ip != "0.0.0.0") continue;
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr, text,
                      sizeof text);
            a.ip = text;
        }
    }
    // Names and addresses have been copied into found by now, so nothing still points into the
    // freed list.
    freeifaddrs(all);
    list = std::move(found);
    return true;
}

}  // namespace VYNFramework
