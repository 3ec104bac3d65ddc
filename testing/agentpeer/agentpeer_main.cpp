// agentpeer: one call agent on libMorvik.so for loopback tests. The arguments give the account,
// the addresses and the stack's call time-out (--call-timeout MS); the agent is constructed,
// joins the overlay, and logs in to the presence server (token login when a token is given),
// printing "init R", "start R" and "ucs R". With --camera NAME the agent takes video calls as the
// desktop client sets it up (video on, the camera NAME, 352x288, the stack's own codecs); with
// --auto-answer MS it answers each incoming call after MS milliseconds (500..9000) of ringing.
// Then each line of standard input is a command:
//   call NUMBER | answer | hangup | pub PRESENCE | sub | msg NUMBER TEXT | relays WAIT_MS |
//   info QUERY | quit
// answered by "<command> R" ("call R ID"; "msg R": the short message TEXT to NUMBER sent;
// "relays R COUNT": Get_RelayServer asked every 100 ms until it offers a relay or WAIT_MS passed;
// "info R VALUE CODEC VALUE1 VALUE2":
// SIP_GetMediaInfo on the last call). Every callback prints one line:
//   inbound ID CALLING CALLED STATE | disconnect ID REASON | register STATE |
//   callmsg TYPE CODE TEXT
// The end of the input or "quit" destructs the agent ("destruct R") and ends the program.
// agentpeer_script (the scripted stack) further takes:
//   event EVENT REASON     -> the stack emits it ("event 0" once delivered)
//   stack FUNCTION         -> "stack FUNCTION a,b,c" per recorded call, then "stack end"
//   newstun                -> the stack's new-STUN request: "newstun RESULT HOST PORT"
//   keymsg TEXT            -> the stack's key message: "keymsg R RESULT"
// Only these lines reach standard output (the libraries' console lines go to standard error).
// Nothing secret is printed.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "agent/SipAgent.h"
#ifdef AGENTPEER_SCRIPTED
#include "agent/overlay/LibraryVYNImports.h"
#include "platform/sipstack/script/ScriptStack.h"
#endif

namespace {

std::mutex g_printLock;
std::atomic<int> g_lastCallId{0};
int g_lineOut = 1;  // the program's own lines; the libraries' console output goes to stderr

// One line, written with one write so that no other output splits it.
void PrintLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintLine(const char* format, ...) {
    char line[2048];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof(line) - 1, format, args);
    va_end(args);
    if (n < 0) return;
    size_t length = std::min(static_cast<size_t>(n), sizeof(line) - 2);
    line[length++] = '\n';
    std::lock_guard<std::mutex> lock(g_printLock);
    for (size_t done = 0; done < length;) {
        ssize_t written = ::write(g_lineOut, line + done, length - done);
        if (written <= 0) return;
        done += static_cast<size_t>(written);
    }
}

void OnInbound(int callId, const char* calling, const char* called, int state) {
    g_lastCallId = callId;
    PrintLine("inbound %d %s %s %d", callId, calling ? calling : "(null)",
              called ? called : "(null)", state);
}
void OnDisconnect(int callId, int reason) {
    PrintLine("disconnect %d %d", callId, reason);
}
void OnRegisterDone(int state) {
    PrintLine("register %d", state);
}
void OnCallMsg(int type, int code, const char* text) {
    PrintLine("callmsg %d %d %s", type, code, text ? text : "(null)");
}

// "--name value" pairs.
std::map<std::string, std::string> ReadArguments(int argc, char** argv) {
    std::map<std::string, std::string> values;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strncmp(argv[i], "--", 2) == 0) values[argv[i] + 2] = argv[i + 1];
    }
    return values;
}

std::string Get(const std::map<std::string, std::string>& values, const std::string& name,
                const std::string& fallback) {
    auto it = values.find(name);
    return it == values.end() ? fallback : it->second;
}

int Number(const std::map<std::string, std::string>& values, const std::string& name,
           int fallback) {
    return std::atoi(Get(values, name, std::to_string(fallback)).c_str());
}

void RunCommand(const std::string& own, const std::string& line) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command == "call") {
        std::string number;
        in >> number;
        int callId = 0;
        int result = SIP_MakeCall(own.c_str(), number.c_str(), &callId, 0);
        if (result == 0) g_lastCallId = callId;
        PrintLine("call %d %d", result, callId);
    } else if (command == "answer") {
        PrintLine("answer %d", SIP_AnswerCall(g_lastCallId.load(), 0));
    } else if (command == "hangup") {
        PrintLine("hangup %d", SIP_HangupCall(g_lastCallId.load(), 0));
    } else if (command == "info") {
        SipMediaInfo info{};
        info.nCallId = g_lastCallId.load();
        in >> info.nQuery;
        int result = SIP_GetMediaInfo(&info);
        PrintLine("info %d %d %s %d %d", result, info.nValue, info.szCodec, info.nValue1, info.nValue2);
    } else if (command == "pub") {
        int presence = 0;
        in >> presence;
        PrintLine("pub %d", VYN_PubPresence(presence));
    } else if (command == "sub") {
        PrintLine("sub %d", VYN_SubPresence(0, 0));
    } else if (command == "msg") {
        std::string number, text;
        in >> number;
        std::getline(in >> std::ws, text);
        PrintLine("msg %d", SendShortMsg(number.c_str(), text.c_str(), static_cast<int>(text.size())));
    } else if (command == "relays") {
        int waitMs = 0;
        in >> waitMs;
        RelayServerInfo relays[4];
        int count = 4;
        unsigned char result = 0;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while ((result = Get_RelayServer(relays, &count)) == 0 &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        PrintLine("relays %d %d", result, result ? count : 0);
#ifdef AGENTPEER_SCRIPTED
    } else if (command == "event") {
        int event = 0;
        int reason = 0;
        in >> event >> reason;
        auto& stack = sipstack::script::ScriptStack::Instance();
        stack.Emit(0, event, reason);
        PrintLine("event %d", stack.Drain() ? 0 : -1);
    } else if (command == "stack") {
        std::string function;
        in >> function;
        for (const auto& call : sipstack::script::ScriptStack::Instance().Calls(function)) {
            std::string args;
            for (const std::string& arg : call.args) args += (args.empty() ? "" : ",") + arg;
            PrintLine("stack %s %s", function.c_str(), args.c_str());
        }
        PrintLine("stack end");
    } else if (command == "newstun") {
        sipstack::script::NewStunAnswer answer;
        sipstack::script::ScriptStack::Instance().RequestNewStun(&answer);
        PrintLine("newstun %d %s %d", answer.result, answer.host.c_str(), answer.port);
    } else if (command == "keymsg") {
        std::string text;
        std::getline(in >> std::ws, text);
        int result = -9;
        bool asked = sipstack::script::ScriptStack::Instance().RequestKeyMessage(text, &result);
        PrintLine("keymsg %d %d", asked ? 0 : -1, result);
#endif
    } else if (!command.empty()) {
        PrintLine("unknown %s", command.c_str());
    }
}

// Video as the desktop client sets it up before joining the overlay.
void SetUpVideo(const std::string& camera) {
    SIP_SetSupportVideo(1);
    VideoSetting video{};
    video.bPreview = 1;
    video.nPreviewCorner = 1;
    video.nWidth = 352;
    video.nHeight = 288;
    std::snprintf(video.szCamera, sizeof(video.szCamera), "%s", camera.c_str());
    SIP_SetVideoSetting(&video);
    const CodecSetting codecs{};  // none chosen: the stack's own
    SIP_SetCodecSetting(&codecs);
}

}  // namespace

int main(int argc, char** argv) {
    g_lineOut = dup(STDOUT_FILENO);
    dup2(STDERR_FILENO, STDOUT_FILENO);
#ifdef AGENTPEER_SCRIPTED
    morvik::InstallLibraryVYNImports();  // libMorvik.so does this when it loads
#endif
    std::map<std::string, std::string> args = ReadArguments(argc, argv);
    std::string home = Get(args, "home", "");
    if (!home.empty()) {
        mkdir(home.c_str(), 0700);
        setenv("LUMAVO_HOME", home.c_str(), 1);
        if (chdir(home.c_str()) != 0) return 2;  // the overlay's logs go below the home
    }
    std::string number = Get(args, "number", "");
    std::string password = Get(args, "password", "");
    std::string token = Get(args, "token", "");
    std::string localIp = Get(args, "local-ip", "127.0.0.1");
    std::string bootIp = Get(args, "boot-ip", "127.0.0.1");
    std::string ext = Get(args, "ext", "");
    // A call nobody answers ends with 408 after this time (the stack's own otherwise).
    std::string callTimeout = Get(args, "call-timeout", "");
    if (!callTimeout.empty()) setenv("LUMAVO_SIP_CALL_TIMEOUT_MS", callTimeout.c_str(), 1);

    SipAgentCfg cfg;
    SIP_InitCfg(&cfg);
    cfg.szBootIP = bootIp.c_str();
    cfg.nBootPort = Number(args, "boot-port", 0);
    cfg.nLocalVYNPort = Number(args, "vyn-port", 0);
    cfg.szLocalUserNum = number.c_str();
    cfg.szPassWord = password.c_str();
    cfg.szAccessToken = token.c_str();
    cfg.nTokenAuthen = token.empty() ? 0 : 1;
    cfg.szExtInfo4Pre = ext.c_str();
    cfg.szDomainIP = localIp.c_str();
    cfg.nDomainPort = 5060;
    cfg.szOutboundProxyIP = localIp.c_str();
    cfg.nOutboundProxyPort = 5060;
    cfg.szLocalIP = localIp.c_str();
    cfg.nLocalPort = Number(args, "sip-port", 0);
    const std::string autoAnswer = Get(args, "auto-answer", "");
    cfg.nAutoAnswer = autoAnswer.empty() ? 0 : 1;
    cfg.nAutoAnswerDelay = autoAnswer.empty() ? 1000 : std::atoi(autoAnswer.c_str());
    cfg.inbound = OnInbound;
    cfg.disconnect = OnDisconnect;
    cfg.registerdone = OnRegisterDone;
    cfg.callmsg = OnCallMsg;

    int constructed = SIP_Construct(&cfg);
    PrintLine("construct %d", constructed);
    const std::string camera = Get(args, "camera", "");
    if (constructed == 0 && !camera.empty()) SetUpVideo(camera);
    if (constructed == 0) {
        PrintLine("init %d", SDK_VYNC_Init());
        int started = SDK_VYNC_Start();
        PrintLine("start %d", started);
        if (started == 0) PrintLine("ucs %d", SDK_UCS_Init());
    }
    std::string line;
    while (std::getline(std::cin, line) && line != "quit") RunCommand(number, line);
    PrintLine("destruct %d", SIP_Destruct());
    return 0;
}
