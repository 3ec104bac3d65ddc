// The SIP and media stack under the call agent: 66 plain functions, their callbacks, event ids and
// records.
//
// Thread contract (every implementation):
// - Events (the callback of set_send_message_cb) are delivered on one event thread of the stack,
//   one at a time, never from inside an API call on the caller's stack, and none after
//   uninit_zrphone has returned (it ends and joins the event thread).
// - Every function may be called from any thread, also from inside an event callback on the event
//   thread (it then runs inline).
// - init_zrphone_core / init_zrphone / start_zrphone called twice do no harm; a start that fails
//   binds nothing.
// - Results: 0 or a handle on success, negative on failure, unless a function says otherwise.
//   Call and conference handles start at 1 and are never reused within a process.
//
// Two implementations provide these functions: platform/sipstack/script (a scriptable stand-in for
// tests) and platform/sipstack/re (SIP over UDP on libre). A program links exactly one.
#pragma once

#include <cstdint>

// Event ids delivered through the event callback (handle, event, reason, data).
enum SipStackEvent : int {
    EVT_LOCAL_PORT = 1029,            // reason: the SIP port actually bound
    EVT_REGISTER_OK = 2049,
    EVT_REGISTER_FAILED = 2050,
    EVT_REGISTER_ERROR = 2051,        // registration could not be sent
    EVT_P2P_OPTION_TIMEOUT = 2054,
    EVT_CALL_INCOMING = 4097,         // data: "<sip:USER@HOST:PORT>"; reason bit 0: conference
    EVT_CALL_CONNECTED = 4101,        // reason 1: a conference, data its address
    EVT_CALL_DISCONNECTED = 4103,     // reason: 0 BYE or local hang-up, else the SIP status
    EVT_RINGBACK = 4104,
    EVT_CALL_4117 = 4117,             // re stack: the far side asks to add video (reason 2)
    EVT_CALL_4118 = 4118,
    EVT_CALL_4119 = 4119,             // re stack: our video request's end (0, 488 refused, 408)
    EVT_DTMF_RECEIVED = 4120,         // reason: the digit's character; data: the digit
    EVT_REFER = 8193,                 // data: the refer target
    EVT_LOCAL_NET_STATUS = 32788,     // reason: the network value
    EVT_REMOTE_NET_STATUS = 32789,
    EVT_SIGNALING_STUN_ERROR = 65537,
    EVT_MEDIA_STUN_ERROR = 65538,
    EVT_INCOMING_RELAY = 65539,       // relays wanted before an incoming call is reported
};

// Size of the host buffer the stack hands to the new-STUN callback, with the terminating zero.
constexpr int kSipStackStunHostSize = 64;
// Size of the relay address buffer of zrVYN_get_sip_relay_addr and
// zrVYN_Add_VYNC_keep_alive_and_GetRelayAddr, with the terminating zero.
constexpr int kSipStackRelayAddrSize = 20;

// Codec mask bits of set_audio_codec and set_vedio_codec.
constexpr int kAudioCodecIlbc = 1;
constexpr int kAudioCodecPcma = 2;
constexpr int kAudioCodecPcmu = 4;
constexpr int kAudioCodecG729 = 8;
constexpr int kAudioCodecSpeex = 16;
constexpr int kAudioCodecOpus = 0x100;
constexpr int kVideoCodecH263 = 0x20000;
constexpr int kVideoCodecH264 = 0x40000;
constexpr int kVideoCodecVp8 = 0x80000;

extern "C" {

// The stack's record behind get_media_info (32 bytes).
struct mediaInfo {
    int32_t nQuery;
    int32_t nValue;
    char szCodec[16];
    int32_t nValue1;
    int32_t nValue2;
};
static_assert(sizeof(mediaInfo) == 32);

// The video settings handed to set_video_settings (280 bytes).
struct VideoSettings {
    uint8_t bPreview;
    uint8_t bMirror;
    uint8_t reserved[2];
    int32_t nPreviewCorner;
    char szCamera[256];
    int32_t nWindow1;
    int32_t nWindow2;
    int32_t nWidth;
    int32_t nHeight;
};
static_assert(sizeof(VideoSettings) == 280);

// The audio devices handed to set_audio_settings (512 bytes).
struct AudioSettings {
    char szPlayback[256];
    char szCapture[256];
};
static_assert(sizeof(AudioSettings) == 512);

typedef void (*sipstack_event_cb)(int handle, int event, int reason, const char* data);
typedef void (*sipstack_log_cb)(const char* format, ...);
// Out-values: result (count, or -1), host (kSipStackStunHostSize bytes), port, extra.
typedef void (*sipstack_new_stun_cb)(int* result, char* host, int* port, int* extra);
typedef int (*sipstack_key_msg_cb)(const char* data, int length);

// Life cycle.
int init_zrphone_core(void);
void set_log_path(const char* path);
void set_log_cb(sipstack_log_cb error, sipstack_log_cb warn, sipstack_log_cb info,
                sipstack_log_cb debug);
void set_send_message_cb(sipstack_event_cb cb);
void set_get_new_stun_cb(sipstack_new_stun_cb cb);
int init_zrphone(void);
int set_local_addr(const char* ip, int port);
int start_zrphone(void);
void set_media_strategy(unsigned char strategy);
void set_usr_name(const char* user);
void sdk_regist_key_msg_send_cb(sipstack_key_msg_cb cb);
int uninit_zrphone(void);
void uninit_zrphone_core(void);
// The event's name ("EVT_CALL_INCOMING"), "EVT_UNKNOWN" for other ids; never NULL.
const char* trans_eventid_to_str(int event);

// Registration.
int register_phone(const char* user, const char* authUser, const char* password, int flag,
                   const char* domain, int port, int expire);
int unregister_phone(void);
void set_keepalive(int on);
void set_keep_alive_interval(int seconds);

// Calls: make_call gives a handle >= 1 or a negative error (-102, -103, -106, ...).
int make_call(const char* contact, int mediaMode);
int answer_call(int handle);
int hangup_call(int handle);
int hold_call(int handle);
int resume_call(int handle);
int send_dtmf(int handle, const char* digits);
int start_play_file(int handle, const char* file);
int stop_play_file(int handle);
int is_playing_file(int handle);

// Media and devices.
int get_media_info(int handle, mediaInfo* info);
int update_media(int handle, int value);
int accept_update(int handle);
int reject_update(int handle);
int get_web_cam_list(char* buffer, int size);
int get_audio_device_list(void* buffer, int size, int kind);
void set_support_video(int on);
void set_video_settings(const VideoSettings* settings);
void set_audio_settings(const AudioSettings* settings);
void set_audio_codec(int mask);
void set_vedio_codec(int mask);
void set_remote_video_open(int open);
void set_local_video_open(int open);
int sdk_get_rtp_cfg(int* first, int* second);
int sdk_set_rtp_cfg(int first, int second);
void rtpp_sdk_set_rtpp_mode(unsigned char on);
int rtpp_sdk_get_rtpp_mode(void);
void rtpp_sdk_set_p2p_punch_mode(unsigned char on);
int rtpp_sdk_get_p2p_punch_mode(void);
void sdk_set_fec_ratio(int first, int second);
void sdk_get_fec_ratio(int* first, int* second);
void sdk_set_FEC_IMode(unsigned char on);
int sdk_is_FEC_IMode(void);

// Conferences and SIP presence.
int create_conf(const char* contact, int mediaMode, int first, int second);
int join_conf(int first, int second);
int close_conf(int handle);
int leave_conf(int handle);
int reject_conf(int handle);
int call_conf_member(int handle, int first, int second);
int hangup_conf_member(int handle, int member);
int subscribe_conf(int handle, int value);
int subscribe_presence(int first, int second);
int publish_presence(int first, int second);

// Overlay glue and relays.
int sdk_set_stun_and_get_nat_type(const char* ip, int port, int flag);
// The SIP relay address for the signalling server: relayIp has kSipStackRelayAddrSize bytes.
int zrVYN_get_sip_relay_addr(const char* serverIp, int serverPort, char* relayIp, int* relayPort);
int zrVYN_Add_VYNC_keep_alive_and_GetRelayAddr(int socket, char* relayIp, int* relayPort);
void zrVYN_create_VYNC_indication_data(int socket, char* out, const char* data, int* length);
int zrVYN_parse_VYNC_data(char* data, int* length, void* from, int* fromLength, int socket);
int sdk_add_relay_server(const char* ip, int port, int flag, int isp, const char* domain);

}  // extern "C"
