// The 66 stack functions over the scriptable model.
#include <cstring>
#include <string>

#include "platform/sipstack/EventNames.h"
#include "platform/sipstack/SipStack.h"
#include "platform/sipstack/script/ScriptStack.h"

using sipstack::script::ScriptStack;

namespace {

// A null string is recorded as "(null)", which keeps it distinct from an empty one and avoids
// building std::string from a null pointer, which is undefined.
std::string ScriptArg(const char* text) { return text ? std::string(text) : std::string("(null)"); }
std::string ScriptArg(int value) { return std::to_string(value); }
// Pointers are reduced to set or null, since an address differs between runs and a test could not
// compare it. Callers cast output buffers to const void* to land here, so a char buffer not yet
// filled is not read as text.
std::string ScriptArg(const void* pointer) { return pointer ? "ptr" : "(null)"; }

// Records before anything else happens, so a call whose Result then throws still shows up in
// Calls. The braces expand the arguments left to right, so args[0] is the first one passed. The
// name is also the key that SetResult, SetThrow and Count look up, so it must match the function's
// own name exactly.
template <typename... Args>
ScriptStack& Rec(const char* function, Args... args) {
    ScriptStack& stack = ScriptStack::Instance();
    stack.Record(function, {ScriptArg(args)...});
    return stack;
}

// A plain function: recorded, scripted result or 0.
template <typename... Args>
int Plain(const char* function, Args... args) {
    return Rec(function, args...).Result(function, 0);
}

// A call operation: recorded, scripted result, else -1 for a handle that is not a live call.
int OnCall(const char* function, int handle) {
    // Live is evaluated before Result runs, each under its own lock. A scripted result wins even
    // for a dead handle: with hold_call scripted to 0, an unknown handle gets 0 instead of -1.
    ScriptStack& stack = Rec(function, handle);
    return stack.Result(function, stack.Live(handle) ? 0 : -1);
}

}  // namespace

extern "C" {

int init_zrphone_core(void) { return Plain("init_zrphone_core"); }
// Like the other void functions here, this one does not go through Result, so a result or throw
// scripted under its name has no effect.
void set_log_path(const char* path) { Rec("set_log_path", path); }
void set_log_cb(sipstack_log_cb error, sipstack_log_cb warn, sipstack_log_cb info,
                sipstack_log_cb debug) {
    // All four pointers are recorded, but the model keeps just the info callback, the one StackLog
    // writes through. Function pointers do not convert to const void* implicitly, hence the casts.
    Rec("set_log_cb", reinterpret_cast<const void*>(error), reinterpret_cast<const void*>(warn),
        reinterpret_cast<const void*>(info), reinterpret_cast<const void*>(debug))
        .SetLogCallback(info);
}
void set_send_message_cb(sipstack_event_cb cb) {
    Rec("set_send_message_cb", reinterpret_cast<const void*>(cb)).SetEventCallback(cb);
}
void set_get_new_stun_cb(sipstack_new_stun_cb cb) {
    Rec("set_get_new_stun_cb", reinterpret_cast<const void*>(cb)).SetNewStunCallback(cb);
}
int init_zrphone(void) {
    ScriptStack& stack = Rec("init_zrphone");
    // A scripted non-zero result leaves the event thread unstarted, so the model stays
    // uninitialised and drops whatever is emitted. Result comes first so that a scripted throw has
    // the same effect.
    int result = stack.Result("init_zrphone", 0);
    if (result == 0) stack.InitPhone();
    return result;
}
int set_local_addr(const char* ip, int port) { return Plain("set_local_addr", ip, port); }
int start_zrphone(void) { return Plain("start_zrphone"); }
void set_media_strategy(unsigned char strategy) {
    Rec("set_media_strategy", static_cast<int>(strategy));
}
void set_usr_name(const char* user) { Rec("set_usr_name", user); }
void sdk_regist_key_msg_send_cb(sipstack_key_msg_cb cb) {
    Rec("sdk_regist_key_msg_send_cb", reinterpret_cast<const void*>(cb)).SetKeyMessageCallback(cb);
}
int uninit_zrphone(void) {
    ScriptStack& stack = Rec("uninit_zrphone");
    // Teardown runs before the script is consulted, the reverse of init_zrphone. A scripted
    // failure or throw therefore changes what the caller sees but still ends the event thread, and
    // it also hides the -1 that UninitPhone gives on that thread.
    int result = stack.UninitPhone();
    return stack.Result("uninit_zrphone", result);
}
void uninit_zrphone_core(void) { Rec("uninit_zrphone_core"); }
// Neither recorded nor scriptable; it leaves the model untouched.
const char* trans_eventid_to_str(int event) { return sipstack::EventName(event); }

// Returns at once and queues no event, so a test that needs a registration outcome must Emit it.
// The arguments are recorded in signature order: domain is args[4] and expire args[6].
int register_phone(const char* user, const char* authUser, const char* password, int flag,
                   const char* domain, int port, int expire) {
    return Plain("register_phone", user, authUser, password, flag, domain, port, expire);
}
int unregister_phone(void) { return Plain("unregister_phone"); }
void set_keepalive(int on) { Rec("set_keepalive", on); }
void set_keep_alive_interval(int seconds) { Rec("set_keep_alive_interval", seconds); }

int make_call(const char* contact, int mediaMode) {
    ScriptStack& stack = Rec("make_call", contact, mediaMode);
    // The scripted value only decides between failure and success. Scripted to -5 the caller gets
    // -5 and no handle is used up; scripted to 0 or 7 it still gets the next new handle, not that
    // number.
    int result = stack.Result("make_call", 1);
    return result < 0 ? result : stack.NewCall(true);
}
int answer_call(int handle) {
    ScriptStack& stack = Rec("answer_call", handle);
    int result = stack.Result("answer_call", 0);
    // The model's call state changes only when the result is 0. Any other scripted value is
    // returned as it is, and the call stays unanswered.
    return result == 0 ? stack.Answer(handle) : result;
}
int hangup_call(int handle) {
    ScriptStack& stack = Rec("hangup_call", handle);
    int result = stack.Result("hangup_call", 0);
    // A scripted failure leaves the handle live, so a later hangup_call can still end the call.
    return result == 0 ? stack.Hangup(handle) : result;
}
int hold_call(int handle) { return OnCall("hold_call", handle); }
int resume_call(int handle) { return OnCall("resume_call", handle); }
int send_dtmf(int handle, const char* digits) {
    ScriptStack& stack = Rec("send_dtmf", handle, digits);
    // Same rule as OnCall, written out because OnCall would record the handle without the digits.
    return stack.Result("send_dtmf", stack.Live(handle) ? 0 : -1);
}
// The file functions do not check the handle, so without a script they return 0 even for a call
// that has ended.
int start_play_file(int handle, const char* file) { return Plain("start_play_file", handle, file); }
int stop_play_file(int handle) { return Plain("stop_play_file", handle); }
int is_playing_file(int handle) { return Plain("is_playing_file", handle); }

int get_media_info(int handle, mediaInfo* info) {
    ScriptStack& stack = Rec("get_media_info", handle, static_cast<const void*>(info));
    // The answer is filled in before Result, so the caller's struct is written even when a failure
    // or throw is scripted. nValue echoes the query plus one, so query 1 gives 2 and a test can
    // tell which query was answered. strncpy fills the rest of szCodec with zeros.
    if (info) {
        info->nValue = info->nQuery + 1;
        std::strncpy(info->szCodec, "PCMU", sizeof(info->szCodec));
        info->nValue1 = 8000;
        info->nValue2 = 1;
    }
    return stack.Result("get_media_info", 0);
}
int update_media(int handle, int value) { return Plain("update_media", handle, value); }
int accept_update(int handle) { return Plain("accept_update", handle); }
int reject_update(int handle) { return Plain("reject_update", handle); }
int get_web_cam_list(char* buffer, int size) {
    ScriptStack& stack = Rec("get_web_cam_list", static_cast<const void*>(buffer), size);
    // The script replaces only the return value: the buffer already holds the list. Without a
    // script the caller gets the byte count without the terminator, or -1 for a null buffer or a
    // size below 1.
    int filled = stack.FillWebCamList(buffer, size);
    return stack.Result("get_web_cam_list", filled);
}
int get_audio_device_list(void* buffer, int size, int kind) {
    // The buffer is left unwritten; only whether it was null is recorded.
    return Plain("get_audio_device_list", static_cast<const void*>(buffer), size, kind);
}
void set_support_video(int on) { Rec("set_support_video", on); }
void set_video_settings(const VideoSettings* settings) {
    // Only szCamera is recorded, and null settings give "(null)" instead of being dereferenced.
    Rec("set_video_settings", settings ? settings->szCamera : nullptr);
}
void set_audio_settings(const AudioSettings* settings) {
    Rec("set_audio_settings", settings ? settings->szPlayback : nullptr,
        settings ? settings->szCapture : nullptr);
}
void set_audio_codec(int mask) { Rec("set_audio_codec", mask); }
void set_vedio_codec(int mask) { Rec("set_vedio_codec", mask); }
void set_remote_video_open(int open) { Rec("set_remote_video_open", open); }
void set_local_video_open(int open) { Rec("set_local_video_open", open); }
int sdk_get_rtp_cfg(int* first, int* second) {
    ScriptStack& stack = Rec("sdk_get_rtp_cfg", static_cast<const void*>(first),
                             static_cast<const void*>(second));
    // The outputs are zeroed whatever sdk_set_rtp_cfg was given; the setter's values live only in
    // its recorded call. Either pointer may be null.
    if (first) *first = 0;
    if (second) *second = 0;
    return stack.Result("sdk_get_rtp_cfg", 0);
}
int sdk_set_rtp_cfg(int first, int second) { return Plain("sdk_set_rtp_cfg", first, second); }
void rtpp_sdk_set_rtpp_mode(unsigned char on) { Rec("rtpp_sdk_set_rtpp_mode", static_cast<int>(on)); }
int rtpp_sdk_get_rtpp_mode(void) { return Plain("rtpp_sdk_get_rtpp_mode"); }
void rtpp_sdk_set_p2p_punch_mode(unsigned char on) {
    Rec("rtpp_sdk_set_p2p_punch_mode", static_cast<int>(on));
}
int rtpp_sdk_get_p2p_punch_mode(void) { return Plain("rtpp_sdk_get_p2p_punch_mode"); }
void sdk_set_fec_ratio(int first, int second) { Rec("sdk_set_fec_ratio", first, second); }
void sdk_get_fec_ratio(int* first, int* second) {
    Rec("sdk_get_fec_ratio", static_cast<const void*>(first), static_cast<const void*>(second));
    if (first) *first = 0;
    if (second) *second = 0;
}
void sdk_set_FEC_IMode(unsigned char on) { Rec("sdk_set_FEC_IMode", static_cast<int>(on)); }
int sdk_is_FEC_IMode(void) { return Plain("sdk_is_FEC_IMode"); }

int create_conf(const char* contact, int mediaMode, int first, int second) {
    ScriptStack& stack = Rec("create_conf", contact, mediaMode, first, second);
    int result = stack.Result("create_conf", 1);
    // Unlike make_call, a scripted 0 counts as failure here and in join_conf, and no handle is
    // made. Passing false keeps conferences out of the automatic ring and connect events and the
    // event set by EmitAfterMakeCall.
    return result <= 0 ? result : stack.NewCall(false);
}
int join_conf(int first, int second) {
    ScriptStack& stack = Rec("join_conf", first, second);
    int result = stack.Result("join_conf", 1);
    return result <= 0 ? result : stack.NewCall(false);
}
int close_conf(int handle) { return OnCall("close_conf", handle); }
int leave_conf(int handle) { return OnCall("leave_conf", handle); }
int reject_conf(int handle) { return OnCall("reject_conf", handle); }
int call_conf_member(int handle, int first, int second) {
    // The handle is recorded but not looked up, so a conference that was closed still gives 0.
    return Plain("call_conf_member", handle, first, second);
}
int hangup_conf_member(int handle, int member) { return Plain("hangup_conf_member", handle, member); }
int subscribe_conf(int handle, int value) { return Plain("subscribe_conf", handle, value); }
int subscribe_presence(int first, int second) { return Plain("subscribe_presence", first, second); }
int publish_presence(int first, int second) { return Plain("publish_presence", first, second); }

int sdk_set_stun_and_get_nat_type(const char* ip, int port, int flag) {
    return Plain("sdk_set_stun_and_get_nat_type", ip, port, flag);
}
int zrVYN_get_sip_relay_addr(const char* serverIp, int serverPort, char* relayIp, int* relayPort) {
    ScriptStack& stack = Rec("zrVYN_get_sip_relay_addr", serverIp, serverPort);
    // The output pointers are not among the recorded arguments. They are filled even when the
    // script then returns an error; if either is null, neither is written and the default result
    // is -1.
    int filled = stack.FillRelayAddr(relayIp, relayPort);
    return stack.Result("zrVYN_get_sip_relay_addr", filled);
}
int zrVYN_Add_VYNC_keep_alive_and_GetRelayAddr(int socket, char* relayIp, int* relayPort) {
    ScriptStack& stack = Rec("zrVYN_Add_VYNC_keep_alive_and_GetRelayAddr", socket);
    int filled = stack.FillRelayAddr(relayIp, relayPort);
    return stack.Result("zrVYN_Add_VYNC_keep_alive_and_GetRelayAddr", filled);
}
void zrVYN_create_VYNC_indication_data(int socket, char* out, const char* data, int* length) {
    Rec("zrVYN_create_VYNC_indication_data", socket);
    // The data passes through unwrapped and *length stays as it was, so out needs room for *length
    // bytes. The check for a positive length also keeps a negative one from turning into a huge
    // size_t.
    if (out && data && length && *length > 0) std::memcpy(out, data, static_cast<size_t>(*length));
}
// Reads and changes none of the buffers or lengths; only the socket is recorded, and the default
// result is 0.
int zrVYN_parse_VYNC_data(char* data, int* length, void* from, int* fromLength, int socket) {
    (void)data;
    (void)length;
    (void)from;
    (void)fromLength;
    return Plain("zrVYN_parse_VYNC_data", socket);
}
int sdk_add_relay_server(const char* ip, int port, int flag, int isp, const char* domain) {
    return Plain("sdk_add_relay_server", ip, port, flag, isp, domain);
}

}  // extern "C"
