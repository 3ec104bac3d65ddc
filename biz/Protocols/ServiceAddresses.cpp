/*
 * Decides which URL a request goes to. Set stores a checked set of addresses in one process-wide
 * slot, and Url takes the endpoint's address from there or falls back to host plus path from the
 * settings. An empty string means "not set" throughout, which is how a refused address leads back
 * to the built-in URL.
 */
#include "biz/Protocols/ServiceAddresses.h"

#include <mutex>

#include "biz/Tools/BizSettings.h"

namespace {

// Never destroyed, so that a transfer still running at exit can read them.
struct AddressSlot {
    std::mutex lock;
    ServiceAddressSet addresses;  // guarded by lock
};

AddressSlot& Addresses() {
    // The initialization of a local static is thread-safe, so first calls from several threads
    // share one slot.
    static AddressSlot* slot = new AddressSlot();
    return *slot;
}

std::string Allowed(const std::string& url) {
    return IsAllowedServiceUrl(url) ? url : std::string();
}

}  // namespace

void ServiceAddresses::Set(const ServiceAddressSet& addresses) {
    // The values are matched by position, so their order must follow the members of
    // ServiceAddressSet. The checks run before the lock is taken, which keeps the locked part to
    // one move.
    ServiceAddressSet checked{Allowed(addresses.login),    Allowed(addresses.passport),
                              Allowed(addresses.contact),  Allowed(addresses.orderList),
                              Allowed(addresses.recharge), Allowed(addresses.update),
                              Allowed(addresses.message),  Allowed(addresses.promotion)};
    AddressSlot& slot = Addresses();
    std::lock_guard<std::mutex> guard(slot.lock);
    slot.addresses = std::move(checked);
}

ServiceAddressSet ServiceAddresses::Get() {
    AddressSlot& slot = Addresses();
    std::lock_guard<std::mutex> guard(slot.lock);
    return slot.addresses;
}

std::string ServiceAddresses::Override(ServiceEndpoint endpoint) {
    // Works on a copy, so the lock is already free while the address is chosen.
    ServiceAddressSet a = Get();
    switch (endpoint) {
        case ServiceEndpoint::Passport: return a.passport;
        case ServiceEndpoint::Login: return a.login;
        case ServiceEndpoint::Contacts: return a.contact;
        case ServiceEndpoint::Message: return a.message;
        case ServiceEndpoint::Order: return a.orderList;
        case ServiceEndpoint::Promotion: return a.promotion;
        case ServiceEndpoint::Recharge: return a.recharge;
        case ServiceEndpoint::Update: return a.update;
        // These two have no replacement address, so Url gives their built-in one.
        case ServiceEndpoint::ServiceParameters:
        case ServiceEndpoint::Upload: return {};
    }
    return {};
}

std::string ServiceAddresses::BuiltInUrl(ServiceEndpoint endpoint) {
    // The shared pointer keeps this settings object alive until the URL is built, even if another
    // becomes current meanwhile.
    std::shared_ptr<const BizSettings> s = BizSettings::Current();
    auto join = [](const std::string& host, const char* path) {
        // An empty host must give an empty URL; otherwise the bare path would look like an
        // address.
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
