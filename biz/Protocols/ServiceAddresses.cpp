#include "biz/Protocols/ServiceAddresses.h"

#include <mutex>

#include "biz/Tools/BizSettings.h"

namespace {

std::mutex g_addressLock;
ServiceAddressSet g_addresses;  // guarded by g_addressLock

std::string Allowed(const std::string& url) {
    return IsAllowedServiceUrl(url) ? url : std::string();
}

}  // namespace

void ServiceAddresses::Set(const ServiceAddressSet& addresses) {
    ServiceAddressSet checked{Allowed(addresses.login),    Allowed(addresses.passport),
                              Allowed(addresses.contact),  Allowed(addresses.orderList),
                              Allowed(addresses.recharge), Allowed(addresses.update),
                              Allowed(addresses.message),  Allowed(addresses.promotion)};
    std::lock_guard<std::mutex> guard(g_addressLock);
    g_addresses = std::move(checked);
}

ServiceAddressSet ServiceAddresses::Get() {
    std::lock_guard<std::mutex> guard(g_addressLock);
    return g_addresses;
}

std::string ServiceAddresses::Override(ServiceEndpoint endpoint) {
    std::lock_guard<std::mutex> guard(g_addressLock);
    switch (endpoint) {
        case ServiceEndpoint::Passport: return g_addresses.passport;
        case ServiceEndpoint::Login: return g_addresses.login;
        case ServiceEndpoint::Contacts: return g_addresses.contact;
        case ServiceEndpoint::Message: return g_addresses.message;
        case ServiceEndpoint::Order: return g_addresses.orderList;
        case ServiceEndpoint::Promotion: return g_addresses.promotion;
        case ServiceEndpoint::Recharge: return g_addresses.recharge;
        case ServiceEndpoint::Update: return g_addresses.update;
        case ServiceEndpoint::ServiceParameters:
        case ServiceEndpoint::Upload: return {};
    }
    return {};
}

std::string ServiceAddresses::BuiltInUrl(ServiceEndpoint endpoint) {
    std::shared_ptr<const BizSettings> s = BizSettings::Current();
    auto join = [](const std::string& host, const char* path) {
        return host.empty() ? std::string() : host + path;
    };
    switch (endpoint) {
        case ServiceEndpoint::Passport:
            return join(s->passportHost, "/RovikPassportV2/passportService");
        case ServiceEndpoint::Login:
            return join(s->userCenterHost, "/RovikUserCenterV2/auth/authorize");
        case ServiceEndpoint::Contacts: return join(s->mainHost, "/RovikContactsV2/contactService");
        case ServiceEndpoint::Message: return join(s->mainHost, "/messageV2/msgService");
        case ServiceEndpoint::Order: return join(s->mainHost, "/KeloNumberService/order");
        case ServiceEndpoint::Promotion: return join(s->mainHost, "/KeloNumberService/activity");
        case ServiceEndpoint::Recharge: return join(s->mainHost, "/cardManage/rechargeService.html");
        case ServiceEndpoint::Update:
            return join(s->terminalHost, "/tuvikv2/softwareVersion/downloadSoftware");
        case ServiceEndpoint::ServiceParameters:
            return join(s->terminalHost, "/osmir2/parameter/getServiceParameters");
        case ServiceEndpoint::Upload: return join(s->uploadHost, "/dfs_upload/KeloPhotoUpload");
    }
    return {};
}

std::string ServiceAddresses::Url(ServiceEndpoint endpoint) {
    std::string address = Override(endpoint);
    return address.empty() ? BuiltInUrl(endpoint) : address;
}
