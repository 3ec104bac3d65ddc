// The 66 stack functions over the libre stack and its media path (media/).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sipstack/EventNames.h"
#include "platform/sipstack/SipStack.h"
#include "platform/sipstack/re/ReStack.h"
#include "platform/sipstack/re/media/FecParams.h"
#include "platform/sipstack/re/media/NameList.h"
#include "platform/sipstack/re/media/V4l2Cameras.h"
#include "platform/sipstack/re/media/VideoSinks.h"
#include "platform/sound/AudioDevice.h"

using sipstack::re::MediaSettings;
using sipstack::re::ReStack;

namespace {

// Building a std::string from a null pointer is undefined, so null becomes the empty string here
// and callers need no check of their own.
std::string ApiText(const char* text) { return text ? std::string(text) : std::string(); }

// A zero-ended name in a fixed field, at most size - 1 characters.
std::string FixedText(const char* field, size_t size) {
    // Stops one short of the size even when no zero is found, so a full 256-byte field gives 255
    // characters and nothing past the field is read.
    size_t n = 0;
    while (n + 1 < size && field[n]) ++n;
    return std::string(field, n);
}

// Stores one int setting. The parameter is a plain function pointer, so the lambdas passed in
// cannot capture anything; the value reaches them as their second argument.
void Keep(void (*change)(MediaSettings&, int), int value) {
    ReStack::Instance().UpdateMedia([&](MediaSettings& media) { change(media, value); });
}

// The process's call time-out setting (LUMAVO_SIP_CALL_TIMEOUT_MS, 1..600000 ms); anything else
// keeps the stack's own.
void ApplyCallTimeoutSetting() {
    const char* text = std::getenv("LUMAVO_SIP_CALL_TIMEOUT_MS");
    if (!text || !*text) return;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    long ms = std::strtol(text, &end, 10);
    // The whole text must be a number: "5000" is taken, "5000ms" stops at the 'm' and is ignored,
    // and text without digits leaves end at its start, so it is ignored too.
    if (errno != 0 || *end != '\0' || ms < 1 || ms > 600000) return;
    ReStack::Instance().SetCallTimeout(std::chrono::milliseconds(ms));
}

// The camera of the settings, unless LUMAVO_VIDEO_CAMERA names another for the process (the
// sandbox gives its clients the test picture, "pattern").
std::string CameraSetting(const char* field, size_t size) {
    // Read again on each call. An empty variable counts as unset, and the camera field then
    // applies.
    const char* forced = std::getenv("LUMAVO_VIDEO_CAMERA");
    return forced && *forced ? std::string(forced) : FixedText(field, size);
}

// Gives the address the SIP stack is bound to. On -1, for a null pointer or when BoundAddress
// fails, neither output has been written.
int FillAddress(char* ip, int* port) {
    std::string boundIp;
    int boundPort = 0;
    if (!ip || !port || !ReStack::Instance().BoundAddress(&boundIp, &boundPort)) return -1;
    // The caller's buffer must have kSipStackRelayAddrSize bytes: at most 19 characters and the
    // zero. The longest dotted IPv4 address has 15, so it is not cut.
    size_t n = std::min(boundIp.size(), static_cast<size_t>(kSipStackRelayAddrSize) - 1);
    std::memcpy(ip, boundIp.data(), n);
    ip[n] = '\0';
    *port = boundPort;
    return 0;
}

// The overlay socket's contact: no relay stands between agents here, so other agents reach the
// overlay socket at the address it is bound to (its port with the SIP stack's address when it is
// bound to every interface). Short messages to the user go there, not to the SIP socket.
int OverlayAddress(int socket, char* ip, int* port) {
    // Room for IPv4 only. A socket of another family fails the sin_family check below, and port 0
    // means that the socket is not bound yet.
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (!ip || !port || socket < 0 ||
        getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &length) != 0 ||
        bound.sin_family != AF_INET || bound.sin_port == 0) {
        return -1;
    }
    // The wildcard address is nothing others could send to, so the SIP stack's IP takes its place.
    // FillAddress also writes the SIP port, which the line after this block replaces: with SIP on
    // 5060 and the overlay socket on 7000, the caller gets the SIP stack's IP with 7000. The order
    // of the two steps therefore matters.
    if (bound.sin_addr.s_addr == htonl(INADDR_ANY)) {
        if (FillAddress(ip, port) != 0) return -1;
    } else if (!inet_ntop(AF_INET, &bound.sin_addr, ip, kSipStackRelayAddrSize)) {
        return -1;
    }
    *port = ntohs(bound.sin_port);
    return 0;
}

}  // namespace

extern "C" {

// There is nothing to set up at this stage; the real start of the stack is in init_zrphone and
// start_zrphone.
int init_zrphone_core(void) { return 0; }
void set_log_path(const char*) {}
// Only the info callback is kept; the error, warn and debug callbacks are ignored.
void set_log_cb(sipstack_log_cb, sipstack_log_cb, sipstack_log_cb info, sipstack_log_cb) {
    ReStack::Instance().SetLogCallback(info);
}
void set_send_message_cb(sipstack_event_cb cb) { ReStack::Instance().SetEventCallback(cb); }
void set_get_new_stun_cb(sipstack_new_stun_cb) {}
int init_zrphone(void) {
    // Applied before Init, so the time-out is in place by the time the stack is initialised.
    ApplyCallTimeoutSetting();
    return ReStack::Instance().Init();
}
int set_local_addr(const char* ip, int port) {
    // Null is refused here instead of being read as an empty address, and the earlier setting
    // stays.
    if (!ip) return -1;
    ReStack::Instance().SetLocalAddr(ip, port);
    return 0;
}
int start_zrphone(void) { return ReStack::Instance().Start(); }
void set_media_strategy(unsigned char strategy) {
    Keep([](MediaSettings& m, int v) { m.mediaStrategy = v; }, strategy);
}
void set_usr_name(const char* user) { ReStack::Instance().SetUserName(ApiText(user)); }
void sdk_regist_key_msg_send_cb(sipstack_key_msg_cb) {}
int uninit_zrphone(void) { return ReStack::Instance().Uninit(); }
void uninit_zrphone_core(void) {}
const char* trans_eventid_to_str(int event) { return sipstack::EventName(event); }

int register_phone(const char* user, const char* authUser, const char* password, int,
                   const char* domain, int port, int expire) {
    // authUser is the one text that may be null; the user name then serves for authentication too.
    if (!user || !password || !domain) return -1;
    std::string u = user, a = authUser ? authUser : user, p = password, d = domain;
    ReStack& stack = ReStack::Instance();
    // The calls below follow this pattern: text arguments are copied first, then the work goes
    // through Run, whose result is returned. The lambdas capture locals by reference, so Run must
    // be done with them when it returns.
    return stack.Run([&] { return stack.Register(u, a, p, d, port, expire); });
}
int unregister_phone(void) {
    ReStack& stack = ReStack::Instance();
    return stack.Run([&] { return stack.Unregister(); });
}
void set_keepalive(int on) { Keep([](MediaSettings& m, int v) { m.keepAlive = v; }, on); }
void set_keep_alive_interval(int seconds) {
    Keep([](MediaSettings& m, int v) { m.keepAliveInterval = v; }, seconds);
}

int make_call(const char* contact, int mediaMode) {
    std::string target = ApiText(contact);
    ReStack& stack = ReStack::Instance();
    int result = stack.Run([&] { return stack.MakeCall(target, mediaMode); });
    // The general failure -1 is reported as -106, one of the error codes callers of make_call
    // know. Handles and more specific errors such as -102 pass unchanged.
    return result == -1 ? -106 : result;
}
int answer_call(int handle) {
    ReStack& stack = ReStack::Instance();
    return stack.Run([&] { return stack.AnswerCall(handle); });
}
int hangup_call(int handle) {
    ReStack& stack = ReStack::Instance();
    return stack.Run([&] { return stack.HangupCall(handle); });
}
// Holding and resuming are one stack operation with a direction flag; resume_call passes false.
int hold_call(int handle) {
    ReStack& stack = ReStack::Instance();
    return stack.Run([&] { return stack.HoldCall(handle, true); });
}
int resume_call(int handle) {
    ReStack& stack = ReStack::Instance();
    return stack.Run([&] { return stack.HoldCall(handle, false); });
}
int send_dtmf(int handle, const char* digits) {
    std::string text = ApiText(digits);
    ReStack& stack = ReStack::Instance();
    return stack.Run([&] { return stack.SendDtmf(handle, text); });
}
int start_play_file(int handle, const char* file) {
    std::string path = ApiText(file);
    ReStack& stack = ReStack::Instance();
    return stack.Run([&] { return stack.StartPlayFile(handle, path); });
}
int stop_play_file(int handle) {
    ReStack& stack = ReStack::Instance();
    return stack.Run([&] { return stack.StopPlayFile(handle); });
}
int is_playing_file(int handle) {
    ReStack& stack = ReStack::Instance();
    int playing = stack.Run([&] { return stack.IsPlayingFile(handle); });
    // Anything but 1 becomes 0, including a negative error, so a caller that tests for non-zero
    // does not take a failure for a file being played.
    return playing == 1 ? 1 : 0;
}

int get_media_info(int handle, mediaInfo* info) {
    // The caller's pointer itself goes to the stack, not a copy, so the record has to stay valid
    // until this call returns.
    if (!info) return -1;
    ReStack& stack = ReStack::Instance();
    return stack.Run([&] { return stack.GetMediaInfo(handle, info); });
}
int update_media(int handle, int value) {
    ReStack& stack = ReStack::Instance();
    return stack.Run([&] { return stack.UpdateCallMedia(handle, value); });
}
int accept_update(int handle) {
    ReStack& stack = ReStack::Instance();
    return stack.Run([&] { return stack.AcceptUpdate(handle); });
}
int reject_update(int handle) {
    ReStack& stack = ReStack::Instance();
    return stack.Run([&] { return stack.RejectUpdate(handle); });
}
int get_web_cam_list(char* buffer, int size) {
    // The size is checked before the cast, since a negative int would turn into a huge size_t.
    if (!buffer || size <= 0) return -1;
    return sipstack::media::JoinNames(sipstack::media::CameraNames(), buffer, static_cast<size_t>(size));
}
int get_audio_device_list(void* buffer, int size, int kind) {
    // Only the kinds 0 and 1 exist; the list is picked by whether kind is 1, so without this check
    // any other number would quietly give the list of kind 0.
    if (!buffer || size <= 0 || (kind != 0 && kind != 1)) return -1;
    return sipstack::media::JoinNames(sound::AudioDeviceNames(kind == 1), static_cast<char*>(buffer),
                                      static_cast<size_t>(size));
}
void set_support_video(int on) { Keep([](MediaSettings& m, int v) { m.supportVideo = v; }, on); }
void set_video_settings(const VideoSettings* settings) {
    if (!settings) return;
    std::string camera = CameraSetting(settings->szCamera, sizeof(settings->szCamera));
    VideoSettings copy = *settings;
    // The camera name is worked out beforehand, and all the fields go in through a single
    // UpdateMedia call, so the settings change in one step.
    ReStack::Instance().UpdateMedia([&](MediaSettings& m) {
        m.camera = camera;
        m.videoWidth = copy.nWidth;
        m.videoHeight = copy.nHeight;
        m.videoWindow1 = copy.nWindow1;
        m.videoWindow2 = copy.nWindow2;
        m.videoPreview = copy.bPreview != 0;
        m.videoMirror = copy.bMirror != 0;
        m.videoCorner = copy.nPreviewCorner;
    });
}
void set_audio_settings(const AudioSettings* settings) {
    if (!settings) return;
    std::string playback = FixedText(settings->szPlayback, sizeof(settings->szPlayback));
    std::string capture = FixedText(settings->szCapture, sizeof(settings->szCapture));
    // Both names were cut out of their fixed fields above, so fields without a terminating zero do
    // no harm here.
    ReStack::Instance().UpdateMedia([&](MediaSettings& m) {
        m.playbackDevice = playback;
        m.captureDevice = capture;
    });
}
void set_audio_codec(int mask) { Keep([](MediaSettings& m, int v) { m.audioMask = v; }, mask); }
void set_vedio_codec(int mask) { Keep([](MediaSettings& m, int v) { m.videoMask = v; }, mask); }
void set_remote_video_open(int open) {
    Keep([](MediaSettings& m, int v) { m.remoteVideoOpen = v; }, open);
    // The switch is kept in two places, the media settings and VideoOpen(); a change has to reach
    // both or they disagree. set_local_video_open does the same for the local side.
    sipstack::media::VideoOpen().remote.store(open != 0);
}
void set_local_video_open(int open) {
    Keep([](MediaSettings& m, int v) { m.localVideoOpen = v; }, open);
    sipstack::media::VideoOpen().local.store(open != 0);
}
int sdk_get_rtp_cfg(int* first, int* second) {
    // Both numbers come from one copy of the settings, so they belong to the same update. Either
    // pointer may be null when the caller wants only the other number.
    MediaSettings media = ReStack::Instance().Media();
    if (first) *first = media.rtpFirst;
    if (second) *second = media.rtpSecond;
    return 0;
}
int sdk_set_rtp_cfg(int first, int second) {
    bool system = first == 0 && second == 0;
    // Two zeros skip the range check and are stored as they are. Otherwise the range must start at
    // 1024 or above, end at 65535 or below and span at least two ports: 20000 to 20001 passes,
    // 20000 to 20000 and 0 to 5000 do not. A refused range leaves the old one in place.
    if (!system && (first < 1024 || second > 65535 || second - first < 1)) return -1;
    ReStack::Instance().UpdateMedia([&](MediaSettings& m) {
        m.rtpFirst = first;
        m.rtpSecond = second;
    });
    return 0;
}
void rtpp_sdk_set_rtpp_mode(unsigned char on) {
    Keep([](MediaSettings& m, int v) { m.rtppMode = v; }, on);
}
int rtpp_sdk_get_rtpp_mode(void) { return ReStack::Instance().Media().rtppMode; }
void rtpp_sdk_set_p2p_punch_mode(unsigned char on) {
    Keep([](MediaSettings& m, int v) { m.punchMode = v; }, on);
}
int rtpp_sdk_get_p2p_punch_mode(void) { return ReStack::Instance().Media().punchMode; }
void sdk_set_fec_ratio(int first, int second) {
    if (!sipstack::media::ValidFecRatio(first, second)) return;  // the previous ratio stays
    ReStack::Instance().UpdateMedia([&](MediaSettings& m) {
        m.fecFirst = first;
        m.fecSecond = second;
    });
}
void sdk_get_fec_ratio(int* first, int* second) {
    MediaSettings media = ReStack::Instance().Media();
    if (first) *first = media.fecFirst;
    if (second) *second = media.fecSecond;
}
void sdk_set_FEC_IMode(unsigned char on) { Keep([](MediaSettings& m, int v) { m.fecIMode = v; }, on); }
int sdk_is_FEC_IMode(void) { return ReStack::Instance().Media().fecIMode; }

// Conferences pass through as calls: no conference focus exists.
int create_conf(const char* contact, int mediaMode, int, int) {
    std::string target = ApiText(contact);
    ReStack& stack = ReStack::Instance();
    int result = stack.Run([&] { return stack.CreateConf(target, mediaMode); });
    // Handles start at 1, so 0 would be no usable conference and is turned into a failure.
    // Negative errors pass as they are; unlike in make_call, -1 stays -1.
    return result == 0 ? -1 : result;
}
// Fails at once without reaching the stack, as do the member, subscription and presence functions
// below.
int join_conf(int, int) { return -1; }
// A conference is an ordinary call here, so closing and leaving both come down to hanging up this
// side's call.
int close_conf(int handle) { return hangup_call(handle); }
int leave_conf(int handle) { return hangup_call(handle); }
int reject_conf(int handle) {
    ReStack& stack = ReStack::Instance();
    return stack.Run([&] { return stack.RejectConf(handle); });
}
int call_conf_member(int, int, int) { return -1; }
int hangup_conf_member(int, int) { return -1; }
int subscribe_conf(int, int) { return -1; }
int subscribe_presence(int, int) { return -1; }
int publish_presence(int, int) { return -1; }

int sdk_set_stun_and_get_nat_type(const char* ip, int port, int) {
    std::string server = ApiText(ip);
    // Only stores the server; a null ip is kept as an empty string. The 0 returned below means
    // stored and is no measured NAT type.
    ReStack::Instance().UpdateMedia([&](MediaSettings& m) {
        m.stunIp = server;
        m.stunPort = port;
    });
    return 0;
}
// The server arguments play no part: the answer is the SIP stack's own bound address, and it fails
// until there is one.
int zrVYN_get_sip_relay_addr(const char*, int, char* relayIp, int* relayPort) {
    return FillAddress(relayIp, relayPort);
}
int zrVYN_Add_VYNC_keep_alive_and_GetRelayAddr(int socket, char* relayIp, int* relayPort) {
    return OverlayAddress(socket, relayIp, relayPort);
}
void zrVYN_create_VYNC_indication_data(int, char* out, const char* data, int* length) {
    // The payload is copied unchanged and without a header, so *length stays right as it is. The
    // out buffer must hold *length bytes and must not overlap data; a length of zero or less
    // copies nothing.
    if (out && data && length && *length > 0) std::memcpy(out, data, static_cast<size_t>(*length));
}
// Leaves the data and its length untouched, in step with zrVYN_create_VYNC_indication_data, which
// adds nothing that would have to be removed.
int zrVYN_parse_VYNC_data(char*, int*, void*, int*, int) { return 0; }
int sdk_add_relay_server(const char* ip, int port, int, int, const char*) {
    // Only checks the arguments, a non-null ip and a positive port; the relay is not stored.
    return ip && port > 0 ? 0 : -1;
}

}  // extern "C"
