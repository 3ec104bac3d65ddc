// vyn_presence: runs the presence-server double on 127.0.0.1 until interrupted, for a sandbox run
// by hand. Prints its record value first (for `vyn_supernode --put UCService OWNER VALUE`), then
// one line per text received: kind, number and whether its credential was valid (never the text,
// which may carry a digest or a token).
//   vyn_presence [--account NUMBER PASSWORD]... [--friends NUMBER FRIEND[,FRIEND...]]...
//                [--account-record FILE]
// An account's uid is "uid" + NUMBER and its token "token" + NUMBER, as lumavo_service gives them.
// With --account-record it learns, within 200 ms, the tokens lumavo_service gives other accounts
// and the friendships made through it, from the record file both are given.
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "testing/presence/PresenceServerDouble.h"
#include "testing/process/StopSignals.h"

using lumavo::doubles::PresenceServerDouble;

namespace {

std::vector<std::string> SplitFriends(const std::string& text) {
    std::vector<std::string> friends;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        if (!item.empty()) friends.push_back(item);
    }
    return friends;
}

}  // namespace

int main(int argc, char** argv) {
    const lumavo::doubles::StopSignals stop;  // before the double's threads start

    PresenceServerDouble presence;
    if (!presence.Ready()) {
        std::fprintf(stderr, "cannot bind on 127.0.0.1\n");
        return 1;
    }
    for (int i = 1; i < argc;) {
        if (std::strcmp(argv[i], "--account") == 0 && i + 2 < argc) {
            PresenceServerDouble::Account account;
            account.number = argv[i + 1];
            account.password = argv[i + 2];
            account.uid = "uid" + account.number;
            account.token = "token" + account.number;
            presence.AddAccount(account);
            i += 3;
        } else if (std::strcmp(argv[i], "--friends") == 0 && i + 2 < argc) {
            presence.SetFriends(argv[i + 1], SplitFriends(argv[i + 2]));
            i += 3;
        } else if (std::strcmp(argv[i], "--account-record") == 0 && i + 1 < argc) {
            presence.FollowRecord(argv[i + 1]);
            i += 2;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--account NUMBER PASSWORD]... [--friends NUMBER A,B]... "
                         "[--account-record FILE]\n",
                         argv[0]);
            return 2;
        }
    }
    std::printf("%s\n", presence.RecordValue().c_str());
    std::fflush(stdout);

    size_t printed = 0;
    stop.ServeUntilStopped([&] {
        presence.Refresh();
        const std::vector<PresenceServerDouble::Text> texts = presence.Texts();
        for (; printed < texts.size(); ++printed) {
            const PresenceServerDouble::Text& t = texts[printed];
            std::printf("<- UCS%d %s:%u number=%s credential=%s\n", t.kind, t.ip.c_str(), t.port,
                        t.number.c_str(), t.credential_ok ? "ok" : "no");
        }
        std::fflush(stdout);
    });
    return 0;
}
