/*
 * Parses /proc texts that the caller has already read, so nothing here touches the system. Each
 * function scans its text from scratch and keeps no state between calls.
 */
#include "src/sys/ProcText.h"

#include <sstream>

namespace VYNFramework::proc {

// The first line with the key decides. A missing key leaves value untouched, so a caller's preset
// default survives.
bool find_value(const std::string& text, const std::string& key, uint64_t& value) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // The colon must follow the key directly, so "Active" does not match "Active(anon):".
        if (line.compare(0, key.size(), key) != 0 || line.size() <= key.size() ||
            line[key.size()] != ':')
            continue;
        std::istringstream rest(line.substr(key.size() + 1));
        // Extraction skips the padding and stops at the unit: "VmRSS:   1234 kB" gives 1234.
        return static_cast<bool>(rest >> value);
    }
    return false;
}

std::vector<std::string> stat_fields(const std::string& text) {
    std::vector<std::string> fields;
    // Searching from the end finds the parenthesis that closes the name: "42 (a) b) S 1" gives
    // "S", "1".
    const size_t close = text.rfind(')');  // the command name may hold spaces and parentheses
    if (close == std::string::npos) return fields;
    std::istringstream rest(text.substr(close + 1));
    std::string field;
    while (rest >> field) fields.push_back(field);
    return fields;
}

bool cpu_times(const std::string& text, CpuTimes& times) {
    std::istringstream lines(text);
    std::string line;
    bool found = false;
    times = CpuTimes{};
    while (std::getline(lines, line)) {
        if (line.compare(0, 3, "cpu") != 0) continue;
        if (line.size() > 3 && line[3] >= '0' && line[3] <= '9') {
            ++times.processors;
            continue;
        }
        std::istringstream fields(line.substr(3));
        // Columns after the eighth are guest times, which the kernel already counts in user and
        // nice.
        uint64_t v[8] = {};
        int n = 0;
        while (n < 8 && fields >> v[n]) ++n;
        if (n < 4) return false;
        for (int i = 0; i < n; ++i) times.total += v[i];
        // With only four columns v[4] is still 0, so idle is v[3] alone.
        times.idle = v[3] + v[4];
        found = true;
    }
    return found && times.processors > 0;
}

std::vector<std::string> disk_mounts(const std::string& text) {
    std::vector<std::string> mounts;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string device, mount_point;
        if (!(fields >> device >> mount_point)) continue;
        // The root is kept whatever its source, as in a container whose root is an overlay.
        if (device.compare(0, 5, "/dev/") == 0 || mount_point == "/") mounts.push_back(mount_point);
    }
    return mounts;
}

}  // namespace VYNFramework::proc
