// lumavo_service: runs the HTTP service double on 127.0.0.1 until interrupted, for a sandbox run
// by hand. Prints the base URL first, then one line per request (method, path, service; never a
// body, which may hold a password), and one line per code the service "sends by SMS":
//   SMS code for <Kelo number or account>: <6 digits>
//   lumavo_service [--bootstrap IP:PORT] [--account-record FILE] [--account NUMBER PHONE PASSWORD]...
//                  [--friends NUMBER FRIEND[,FRIEND...]]...
// Every account, those registered while it runs too, holds a video-service order that runs until
// 2100. The logins of the command line's accounts are given the access token "token" + NUMBER
// (the token vyn_presence knows it by), those of other accounts a random one. --account-record
// names the file where each token given (as its SHA-256) and each change of an account's friends
// is written for vyn_presence (testing/accountrecord/AccountRecord.h). --friends puts the friends
// into NUMBER's contacts, named by their numbers until they choose a nickname; --bootstrap names
// the overlay's bootstrap super node in the service parameters. The product site is served under
// /site (SitePages.h).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "testing/http/HttpServiceDouble.h"
#include "testing/process/StopSignals.h"

using lumavo::doubles::HttpServiceDouble;

namespace {

int Usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--bootstrap IP:PORT] [--account-record FILE] "
                 "[--account NUMBER PHONE PASSWORD]... [--friends NUMBER FRIEND[,FRIEND...]]...\n",
                 program);
    return 2;
}

// "IP:PORT" with a port 1..65535; false otherwise.
bool SplitAddress(const std::string& text, std::string& ip, uint16_t& port) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    char* end = nullptr;
    const long value = std::strtol(text.c_str() + colon + 1, &end, 10);
    if (*end != '\0' || value < 1 || value > 65535) return false;
    ip = text.substr(0, colon);
    port = static_cast<uint16_t>(value);
    return true;
}

Json::Value VideoOrder(const std::string& number) {
    Json::Value order;
    order["orderId"] = "order-" + number;
    order["serviceId"] = "Service002";
    order["orderExpireTime"] = 4102444800000.0;
    return order;
}

// A contact of the download form for `owner`: the account `number`, named by its number (the
// double then shows the friend's nickname and picture).
Json::Value FriendContact(const std::string& owner, const std::string& number) {
    Json::Value contact;
    contact["contactId"] = "contact-" + owner + "-" + number;
    contact["name"] = number;
    contact["isDeleted"] = 0;
    Json::Value kelo;
    kelo["keloNumber"] = number;
    kelo["contactUserId"] = "uid" + number;  // MakeAccount's uid
    contact["keloInfos"].append(kelo);
    return contact;
}

}  // namespace

int main(int argc, char** argv) {
    const lumavo::doubles::StopSignals stop;  // before the double's threads start

    HttpServiceDouble service;
    if (!service.Listening()) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 1;
    }
    for (int i = 1; i < argc;) {
        if (std::strcmp(argv[i], "--bootstrap") == 0 && i + 1 < argc) {
            std::string ip;
            uint16_t port = 0;
            if (!SplitAddress(argv[i + 1], ip, port)) return Usage(argv[0]);
            service.SetBootstrap(ip, port);
            i += 2;
        } else if (std::strcmp(argv[i], "--account-record") == 0 && i + 1 < argc) {
            if (!service.SetAccountRecord(argv[i + 1])) {
                std::fprintf(stderr, "cannot open %s\n", argv[i + 1]);
                return 1;
            }
            i += 2;
        } else if (std::strcmp(argv[i], "--account") == 0 && i + 3 < argc) {
            HttpServiceDouble::Account account =
                HttpServiceDouble::MakeAccount(argv[i + 1], argv[i + 2], argv[i + 3]);
            account.token = "token" + account.keloNumber;
            service.AddAccount(account);
            service.AddOrder(argv[i + 1], VideoOrder(argv[i + 1]));
            i += 4;
        } else if (std::strcmp(argv[i], "--friends") == 0 && i + 2 < argc) {
            std::istringstream friends(argv[i + 2]);
            for (std::string number; std::getline(friends, number, ',');) {
                if (number.empty()) continue;
                service.AddContact(argv[i + 1], FriendContact(argv[i + 1], number));
            }
            i += 3;
        } else {
            return Usage(argv[0]);
        }
    }
    service.SetNewAccountOrders(VideoOrder);
    service.SetCodeSink([](const std::string& to, const std::string& code) {
        std::printf("SMS code for %s: %s\n", to.c_str(), code.c_str());
        std::fflush(stdout);
    });
    std::printf("%s\n", service.BaseUrl().c_str());
    std::fflush(stdout);

    size_t printed = 0;
    stop.ServeUntilStopped([&] {
        const std::vector<HttpServiceDouble::Request> requests = service.Requests();
        for (; printed < requests.size(); ++printed) {
            const HttpServiceDouble::Request& r = requests[printed];
            std::printf("%s %s %s\n", r.method.c_str(), r.path.c_str(), r.Service().c_str());
        }
        std::fflush(stdout);
    });
    return 0;
}
