/*
 * Forwards the relay services' requests and location queries to the VYNModule singleton, which is
 * looked up again on each call, so the one static bridge object holds no state of its own.
 */
#include "services/RelayBridge.h"

#include "services/VYNModule.h"

namespace VYNFramework {
namespace {

class ModuleRelayBridge : public RelayBridge {
public:
    int GetValue(const std::string& key) override { return VYNModule::instance()->GetValue(key); }
    int ReportCustormInfo(const std::string& info) override {
        return VYNModule::instance()->ReportCustormInfo(info);
    }
    std::string GetLocalArea() const override { return VYNModule::instance()->GetLocalArea(); }
    std::string GetLocalISP() const override { return VYNModule::instance()->GetLocalISP(); }
};

}  // namespace

RelayBridge* RelayBridge::module() {
    static ModuleRelayBridge bridge;
    return &bridge;
}

}  // namespace VYNFramework
