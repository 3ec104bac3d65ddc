// A StatSource whose texts, clock and lists the test sets.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "src/sys/StatSource.h"

namespace VYNFramework::testing {

// Answers the statistics code from public maps and fields that a test fills beforehand, so the
// results do not depend on the machine.
class FakeStatSource : public StatSource {
public:
    std::map<std::string, std::string> texts;
    std::map<std::string, DiskSpace> disks;
    std::vector<Adapter> adapter_list;
    bool adapters_fail = false;
    int processors = 4;
    long ticks_per_second = 100;
    uint64_t now = 1;

    bool read_text(const std::string& path, std::string& text) const override {
        auto it = texts.find(path);
        // An unknown path is a failed read and leaves the caller's text as it was; a file that is
        // empty needs an entry with an empty text.
        if (it == texts.end()) return false;
        text = it->second;
        return true;
    }
    int processor_count() const override { return processors; }
    long clock_ticks_per_second() const override { return ticks_per_second; }
    uint64_t now_100ns() const override { return now; }
    bool disk_space(const std::string& mount_point, DiskSpace& space) const override {
        auto it = disks.find(mount_point);
        if (it == disks.end()) return false;
        space = it->second;
        return true;
    }
    bool adapters(std::vector<Adapter>& list) const override {
        // The list is handed over even when adapters_fail makes the call report failure.
        list = adapter_list;
        return !adapters_fail;
    }
};

}  // namespace VYNFramework::testing
