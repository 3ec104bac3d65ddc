// RelayBridge: what the relay services need of the overlay client, behind one seam so that the
// manager, discovery and detector can be tested without a client.
#pragma once

#include <string>

namespace VYNFramework {

// Any thread. The default object forwards to VYNModule.
class RelayBridge {
public:
    virtual ~RelayBridge() = default;
    // Starts a fetch of `key` answered to the discovery's receiver; 0 or -1.
    virtual int GetValue(const std::string& key) = 0;
    // Sends a "[rm] " report to the super node; 0 or -1.
    virtual int ReportCustormInfo(const std::string& info) = 0;
    virtual std::string GetLocalArea() const = 0;
    virtual std::string GetLocalISP() const = 0;

    // The bridge over VYNModule (lives as long as the library).
    static RelayBridge* module();
};

}  // namespace VYNFramework
