// mediapeer: one libre stack with its media, for loopback tests and by hand.
//
//   mediapeer [--ip IP] [--capture DEV] [--playback DEV] [--audio-mask N] [--rtp FIRST,LAST]
//             [--fec K,M] [--interleave] [--loss PERCENT,SEED] [--net-interval MS]
//             [--auto-answer] [--user NAME] [--video-mask N] [--camera NAME] [--video-size WxH]
//             [--update-timeout MS]
//
// Video: the remote window's pictures are checked against the pattern camera ("frame NUMBER
// psnr DB" per picture); with --camera pattern the peer sends the pattern. Both video-open flags
// are on; "call CONTACT 2" offers video.
//
// Prints "port N" once the SIP port is bound, then one line per event ("event HANDLE NAME
// REASON DATA") and per stack log line ("log TEXT"). Commands on standard input: "call CONTACT
// [MODE]", "conf CONTACT", "reject-conf", "answer", "hangup", "hold", "resume", "dtmf DIGITS", "play FILE", "stop-play", "playing",
// "info QUERY" (get_media_info), "counters" (the current call's media counters), "update VALUE"
// (update_media), "accept-update", "reject-update", "quit"; the end of input quits. Each command
// prints one line: its name and its result.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>

#include "platform/sipstack/SipStack.h"
#include "platform/sipstack/re/ReStack.h"
#include "platform/sipstack/VideoSink.h"
#include "testing/mediapeer/PeerCommands.h"
#include "testing/mediapeer/PsnrSink.h"

namespace {

// The stack's callbacks and the command loop both print; the lock keeps their lines whole.
std::mutex g_printMutex;
// The call that commands act on, 0 for none. Outgoing calls, conferences and incoming calls set
// it, and the end of that same call clears it.
std::atomic<int> g_call{0};
// Written only while the arguments are read, before the callbacks are registered.
bool g_autoAnswer = false;

void Print(const std::string& line) {
    std::lock_guard<std::mutex> lock(g_printMutex);
    std::fputs((line + "\n").c_str(), stdout);
    // Output to a pipe is buffered in blocks, so without the flush a test reading it would wait
    // for lines already printed.
    std::fflush(stdout);
}

// Prints the event before acting on it, so the line for an incoming call comes ahead of whatever
// answering it brings about.
void OnEvent(int handle, int event, int reason, const char* data) {
    Print("event " + std::to_string(handle) + " " + trans_eventid_to_str(event) + " " +
          std::to_string(reason) + " " + (data ? data : ""));
    if (event == EVT_CALL_INCOMING) {
        // The newest incoming call takes over: with call 1 open and call 2 arriving, "hangup" then
        // acts on 2.
        g_call = handle;
        if (g_autoAnswer) answer_call(handle);
    }
    // The comparison keeps the end of an older call from clearing a newer one: when call 1 ends
    // while 2 is current, 2 stays.
    if (event == EVT_CALL_DISCONNECTED && handle == g_call.load()) g_call.store(0);
}

void OnInfo(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 511 characters.
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // Line feeds at the end are removed because Print adds its own; otherwise a log entry would be
    // followed by blank lines.
    std::string line = text;
    while (!line.empty() && line.back() == '\n') line.pop_back();
    Print("log " + line);
}

void CopyName(char* field, size_t size, const std::string& name) {
    // strncpy writes no closing zero when the name fills the field, so the last byte is set by
    // hand. `size` must be at least 1.
    std::strncpy(field, name.c_str(), size - 1);
    field[size - 1] = '\0';
}

}  // namespace

int main(int argc, char** argv) {
    std::string ip = "127.0.0.1", capture, playback, user = "peer";
    int audioMask = 0, rtpFirst = 0, rtpLast = 0, fecK = 0, fecM = 0, lossPercent = 0;
    unsigned lossSeed = 0;
    bool interleave = false;
    int netInterval = 0, updateTimeout = 0;
    int videoMask = 0, videoWidth = 640, videoHeight = 480;
    std::string camera;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the following argument and moves the loop past it. At the end of the line it gives
        // an empty string: atoi then yields 0, and sscanf leaves its variables at their defaults.
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (arg == "--ip") ip = next();
        else if (arg == "--capture") capture = next();
        else if (arg == "--playback") playback = next();
        else if (arg == "--audio-mask") audioMask = std::atoi(next().c_str());
        else if (arg == "--auto-answer") g_autoAnswer = true;
        else if (arg == "--user") user = next();
        else if (arg == "--fec") std::sscanf(next().c_str(), "%d,%d", &fecK, &fecM);
        else if (arg == "--interleave") interleave = true;
        else if (arg == "--net-interval") netInterval = std::atoi(next().c_str());
        else if (arg == "--update-timeout") updateTimeout = std::atoi(next().c_str());
        else if (arg == "--loss") std::sscanf(next().c_str(), "%d,%u", &lossPercent, &lossSeed);
        else if (arg == "--video-mask") videoMask = std::atoi(next().c_str());
        else if (arg == "--camera") camera = next();
        else if (arg == "--video-size") std::sscanf(next().c_str(), "%dx%d", &videoWidth, &videoHeight);
        else if (arg == "--rtp") std::sscanf(next().c_str(), "%d,%d", &rtpFirst, &rtpLast);
        else {
            std::fprintf(stderr, "mediapeer: unknown argument %s\n", arg.c_str());
            // Exit status 2 stands for a bad argument or a refused RTP range, 1 for a stack that
            // did not start.
            return 2;
        }
    }
    // The callbacks are set before the stack starts, so events and log lines from the start itself
    // are printed too.
    set_send_message_cb(OnEvent);
    set_log_cb(nullptr, nullptr, OnInfo, nullptr);
    set_audio_codec(audioMask);
    // Starts zeroed, so fields not set here do not carry stray values into the stack.
    AudioSettings audio{};
    CopyName(audio.szPlayback, sizeof(audio.szPlayback), playback);
    CopyName(audio.szCapture, sizeof(audio.szCapture), capture);
    set_audio_settings(&audio);
    set_vedio_codec(videoMask);
    VideoSettings video{};
    CopyName(video.szCamera, sizeof(video.szCamera), camera);
    // The sink below is registered under this same number, 1.
    video.nWindow1 = 1;
    video.nWindow2 = 2;
    video.nWidth = videoWidth;
    video.nHeight = videoHeight;
    set_video_settings(&video);
    set_remote_video_open(1);
    set_local_video_open(1);
    // Lives on main's stack while the video code holds its address, so it has to be taken out
    // again before main returns.
    mediapeer::PsnrSink remoteWindow(Print);
    sipstack::SetVideoSink(1, &remoteWindow);
    if (sdk_set_rtp_cfg(rtpFirst, rtpLast) != 0) return 2;
    sdk_set_fec_ratio(fecK, fecM);
    sdk_set_FEC_IMode(interleave ? 1 : 0);
    sipstack::re::ReStack::Instance().SimulateLoss(lossPercent, lossSeed);
    // Only positive values are written; 0, also the result of a value that is not a number, keeps
    // the setting the stack already has.
    sipstack::re::ReStack::Instance().UpdateMedia([&](sipstack::re::MediaSettings& m) {
        if (netInterval > 0) m.netStatusIntervalMs = netInterval;
        if (updateTimeout > 0) m.updateTimeoutMs = updateTimeout;
    });
    set_usr_name(user.c_str());
    // The three steps run in this order, and the first failure skips the rest. No fixed SIP port
    // is passed, which is why the port is asked for afterwards.
    if (init_zrphone() != 0 || set_local_addr(ip.c_str(), 0) != 0 || start_zrphone() != 0) {
        std::fprintf(stderr, "mediapeer: the stack did not start\n");
        return 1;
    }
    char relayIp[kSipStackRelayAddrSize];
    int port = 0;
    zrVYN_get_sip_relay_addr("", 0, relayIp, &port);
    // A test can wait for this line to learn where to call this peer.
    Print("port " + std::to_string(port));
    // Commands run one after another on this thread, while event and log lines may appear between
    // their replies.
    for (std::string line; std::getline(std::cin, line);) {
        mediapeer::PeerCommand command = mediapeer::ParseCommand(line);
        if (command.verb == "quit") break;
        // A verb without its needed argument matches no branch and ends at the last one: "call"
        // alone prints "unknown call".
        if (command.verb == "call" && !command.args.empty()) {
            int mode = command.args.size() > 1 ? std::atoi(command.args[1].c_str()) : 0;
            // The new handle becomes the target of later commands; a call that was current before
            // is not hung up here.
            g_call = make_call(command.args[0].c_str(), mode);
            Print("call " + std::to_string(g_call));
        } else if (command.verb == "conf" && !command.args.empty()) {
            g_call = create_conf(command.args[0].c_str(), 0, 0, 0);
            Print("conf " + std::to_string(g_call));
        } else if (command.verb == "reject-conf") {
            Print("reject-conf " + std::to_string(reject_conf(g_call)));
        } else if (command.verb == "answer") {
            // With no current call the handle passed is 0, and whatever the stack returns for it
            // is printed. The other call commands work the same way.
            Print("answer " + std::to_string(answer_call(g_call)));
        } else if (command.verb == "hangup") {
            Print("hangup " + std::to_string(hangup_call(g_call)));
        } else if (command.verb == "hold") {
            Print("hold " + std::to_string(hold_call(g_call)));
        } else if (command.verb == "resume") {
            Print("resume " + std::to_string(resume_call(g_call)));
        } else if (command.verb == "dtmf" && !command.args.empty()) {
            Print("dtmf " + std::to_string(send_dtmf(g_call, command.args[0].c_str())));
        } else if (command.verb == "play" && !command.args.empty()) {
            Print("play " + std::to_string(start_play_file(g_call, command.args[0].c_str())));
        } else if (command.verb == "stop-play") {
            Print("stop-play " + std::to_string(stop_play_file(g_call)));
        } else if (command.verb == "playing") {
            Print("playing " + std::to_string(is_playing_file(g_call)));
        } else if (command.verb == "info" && !command.args.empty()) {
            // Zeroed first, so the reply prints zeros and an empty codec name for fields the query
            // leaves alone.
            mediaInfo info{};
            info.nQuery = std::atoi(command.args[0].c_str());
            int result = get_media_info(g_call, &info);
            Print("info " + std::to_string(result) + " " + std::to_string(info.nValue) + " " +
                  info.szCodec + " " + std::to_string(info.nValue1) + " " +
                  std::to_string(info.nValue2));
        } else if (command.verb == "update" && !command.args.empty()) {
            Print("update " + std::to_string(update_media(g_call, std::atoi(command.args[0].c_str()))));
        } else if (command.verb == "accept-update") {
            Print("accept-update " + std::to_string(accept_update(g_call)));
        } else if (command.verb == "reject-update") {
            Print("reject-update " + std::to_string(reject_update(g_call)));
        } else if (command.verb == "counters") {
            Print("counters " + sipstack::re::ReStack::Instance().MediaCounters(g_call));
        } else if (!command.verb.empty()) {
            // Blank lines get no reply at all; other unmatched input is answered, so a script
            // waiting for one line per command does not hang.
            Print("unknown " + command.verb);
        }
    }
    // The stack goes down while the sink is still registered and alive; only then is the sink
    // removed, before its object ends with main.
    uninit_zrphone();
    sipstack::SetVideoSink(1, nullptr);
    Print("bye");
    return 0;
}
