// vyn_crash_peer: a program for the crash-report tests. It sets up the crash report through the
// library's exports as its arguments say, reports each result on standard output, and crashes.
//
//   vyn_crash_peer [cwd=<folder>] [join=<super-node port>:<user>] [folder=<dump folder>]
//                  [product=<text>] [version=<text>] [delete=0|1] port=<crash-server port>
//                  [again=<another crash-server port>] [folder2=<its dump folder>] [destroy]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "FreeUdpPort.h"
#include "api/VYNClient.h"
#include "testing/process/CrashNow.h"

using namespace VYNFramework;

namespace {

// Answers 0 to every callback, so joining has an application object without adding any behaviour
// to the run.
class SilentApplication : public IDHTApplication {
public:
    int OnMessage(int, const char*, int, char*, int*, bool*, PeerAddress*) override { return 0; }
    int OnError(int, const char*, int, IDHTNode*, bool*) override { return 0; }
    int OnCommand(int, const char*, int, char*, int*, bool*) override { return 0; }
};

void say(const char* what, int result) {
    std::printf("%s %d\n", what, result);
    // A crash ends the process without flushing stdio, and output to a pipe is buffered; without
    // this flush the test would lose the lines.
    std::fflush(stdout);
}

// Takes "port:user" and returns -1 when the colon is missing or the framework does not start,
// otherwise the result of joinVYN.
int join(const std::string& target, SilentApplication* application) {
    const size_t colon = target.find(':');
    if (colon == std::string::npos) return -1;
    LogConf conf;
    conf.flags = 0;
    if (initVYNFramework("127.0.0.1", free_udp_port(), nullptr, 0, &conf) != 0) return -1;
    PeerAddress bootstrap;
    std::strcpy(bootstrap.address.udp_ip, "127.0.0.1");
    // atoi stops at the colon, so "5060:alice" yields 5060.
    bootstrap.address.udp_port = static_cast<uint16_t>(std::atoi(target.c_str()));
    const std::string user = target.substr(colon + 1);
    const char digest[] = "0123456789abcdef0123456789abcdef";
    IDHTNode* node = nullptr;
    return joinVYN(digest, 32, 0, &bootstrap, 1, 0, application, user.c_str(), &node);
}

// The port and folder keys are parameters so that main can call this twice with different targets,
// while product, version and the delete flag stay the same.
int setup(const std::map<std::string, std::string>& options, const char* port_key,
          const char* folder_key) {
    // A missing option becomes a null pointer with length 0, which is how a test asks for the
    // library's defaults. The pointers refer to strings in the map, which outlives the call.
    auto text = [&](const char* key) -> const char* {
        auto it = options.find(key);
        return it == options.end() ? nullptr : it->second.c_str();
    };
    auto length = [&](const char* key) {
        return text(key) ? static_cast<int>(std::strlen(text(key))) : 0;
    };
    const uint16_t port = static_cast<uint16_t>(std::atoi(text(port_key) ? text(port_key) : "0"));
    const uint8_t remove = static_cast<uint8_t>(std::atoi(text("delete") ? text("delete") : "0"));
    return initbreakpad("127.0.0.1", 9, port, text(folder_key), length(folder_key), text("product"),
                        length("product"), text("version"), length("version"), remove);
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const size_t equals = argument.find('=');
        // Without an equals sign the whole argument is the key, so "destroy" is stored with an
        // empty value and found by count.
        options[argument.substr(0, equals)] =
            equals == std::string::npos ? std::string() : argument.substr(equals + 1);
    }
    // Comes before the setup, because the default dump folder lies under the working folder.
    if (options.count("cwd") && ::chdir(options["cwd"].c_str()) != 0) return 2;
    SilentApplication application;
    // The steps run in a fixed order whatever the order of the arguments, and the tests pick their
    // output lines by index.
    if (options.count("join")) say("joined", join(options["join"], &application));
    say("init", setup(options, "port", "folder"));
    if (options.count("again")) say("again", setup(options, "again", "folder2"));
    if (options.count("destroy")) say("destroy", destroybreakpad());
    lumavo_crash_now();
    // Reached only if the crash call returns; the tests take status 3 as "did not crash".
    return 3;
}
