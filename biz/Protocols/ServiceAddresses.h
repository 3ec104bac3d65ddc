// The service's addresses: the built-in URL of each endpoint (a host from the settings and a fixed
// path) and the eight process-wide addresses of the service parameters, which replace the built-in
// URL when set. Addresses that are not https (plain http only to loopback) are not taken.
//
// Threads: Set and Get on any thread; Get returns one consistent snapshot.
#pragma once

#include <string>

enum class ServiceEndpoint {
    Passport,
    Login,
    Contacts,
    Message,
    Order,
    Promotion,
    Recharge,
    Update,
    ServiceParameters,
    Upload,
};

struct ServiceAddressSet {
    std::string login;
    std::string passport;
    std::string contact;
    std::string orderList;
    std::string recharge;
    std::string update;
    std::string message;
    std::string promotion;
};

class ServiceAddresses {
public:
    // Replaces all eight; each address that is not allowed is stored empty.
    static void Set(const ServiceAddressSet& addresses);
    static ServiceAddressSet Get();

    // The address that replaces the endpoint's URL (empty: none), from one snapshot.
    static std::string Override(ServiceEndpoint endpoint);
    // Host of the settings + path; empty when the host is not set.
    static std::string BuiltInUrl(ServiceEndpoint endpoint);
    // Override when set, else the built-in URL.
    static std::string Url(ServiceEndpoint endpoint);
};
