// The media, device, conference, presence and settings exports.
#include <algorithm>
#include <cstring>

#include "agent/ExportFrame.h"
#include "agent/SipAgent.h"
#include "agent/platform/AgentSeams.h"
#include "platform/sipstack/SipStack.h"

using morvik::CAgentLog;
using morvik::CCallManager;
using morvik::ExportLockGuard;
using morvik::GuardedExport;

namespace {

// Offers volume, device, video, codec, conference, presence and transport settings as plain
// functions, each a thin shell around the manager, the SIP stack or the overlay adapter. Apart
// from SIP_SetMediaStrategy, they run their work through MediaExport, which takes the export lock,
// writes the log line if there is one, gets the manager and runs the body. An exception in the
// body is logged and becomes the fallback value that the export chose.
constexpr int kVolumeMax = 0xFFFF;

// An export that logs `line` (when given) and runs `body` on the manager under the frame.
template <typename Body>
int MediaExport(const char* name, const char* line, int onException, Body body) {
    // Taken before the guard and released after it, so the body and the fatal log line both run
    // under the lock. On a thread inside a callback the guard object locks nothing.
    ExportLockGuard lock;
    return GuardedExport(name, "!", onException, [&] {
        if (line) CAgentLog::Instance().Info("%s", line);
        return body(CCallManager::Instance());
    });
}

// Copies at most 255 characters of a 256-byte name into a zeroed 256-byte field.
void CopyDeviceName(char (&out)[256], const char (&in)[256]) {
    // No terminator is written here. At most 255 bytes are copied, and the text ends in a zero
    // only because the callers start from a zeroed struct.
    size_t n = strnlen(in, sizeof(in) - 1);
    std::memcpy(out, in, n);
}

// Builds the mask for set_audio_codec with one bit per enabled codec: PCMA and G729 together give
// 2 | 8 = 10, and no codec at all gives 0.
int AudioMask(const CodecSetting& codecs) {
    int mask = 0;
    if (codecs.bPCMA) mask |= 2;
    if (codecs.bPCMU) mask |= 4;
    if (codecs.bILBC) mask |= 1;
    if (codecs.bG729) mask |= 8;
    if (codecs.bSpeex) mask |= 16;
    return mask;
}

int VideoMask(const CodecSetting& codecs) {
    int mask = 0;
    if (codecs.bH263) mask |= kVideoCodecH263;
    if (codecs.bH264) mask |= kVideoCodecH264;
    return mask;
}

// Levels out of range are moved to the nearest limit instead of being refused: -5 becomes 0 and
// 70000 becomes 65535.
int ClampVolume(int level) { return std::clamp(level, 0, kVolumeMax); }

}  // namespace

int SIP_SetSpeakerVolume(int level) {
    return MediaExport("SIP_SetSpeakerVolume", "SIP_SetSpeakerVolume.", -2, [&](CCallManager& m) {
        return m.Mixer().SetSpeakerVolume(ClampVolume(level));
    });
}

int SIP_GetSpeakerVolume(void) {
    return MediaExport("SIP_GetSpeakerVolume", "SIP_GetSpeakerVolume.", -2,
                       [](CCallManager& m) { return m.Mixer().GetSpeakerVolume(); });
}

int SIP_SetMicVolume(int level) {
    return MediaExport("SIP_SetMicVolume", "SIP_SetMicVolume.", -2, [&](CCallManager& m) {
        return m.Mixer().SetMicVolume(ClampVolume(level));
    });
}

int SIP_GetMicVolume(void) {
    return MediaExport("SIP_GetMicVolume", "SIP_GetMicVolume.", -2,
                       [](CCallManager& m) { return m.Mixer().GetMicVolume(); });
}

// After an exception this returns 0, as SIP_GetAudioDeviceList does, where the other exports with
// a result give -2.
int SIP_GetWebCamList(char* buffer, int size) {
    return MediaExport("SIP_GetWebCamList", "SIP_GetWebCamList.", 0,
                       [&](CCallManager&) { return get_web_cam_list(buffer, size); });
}

int SIP_GetAudioDeviceList(void* buffer, int size, int kind) {
    return MediaExport("SIP_GetAudioDeviceList", "SIP_GetAudioDeviceList.", 0,
                       [&](CCallManager&) { return get_audio_device_list(buffer, size, kind); });
}

void SIP_SetSupportVideo(int on) {
    MediaExport("SIP_SetSupportVideo", nullptr, -2, [&](CCallManager& m) {
        CAgentLog::Instance().Info("SIP_SetSupportVideo,bSupport %d.", on & 0xFF);
        // Only the low byte is the flag, so 256 means off and 257 means on. The call goes through
        // the manager because it also stores the media mode for later conferences.
        m.SetSupportVideo((on & 0xFF) != 0);
        return 0;
    });
}

// Copies the settings field by field into the stack's own type, so the two layouts need not match.
// Null is logged and leaves the stack's settings as they were.
void SIP_SetVideoSetting(const VideoSetting* setting) {
    MediaExport("SIP_SetVideoSetting", "SIP_SetVideoSetting.", -2, [&](CCallManager&) {
        if (!setting) {
            CAgentLog::Instance().Info("VideoSetting NULL!\n");
            return 0;
        }
        VideoSettings copy{};
        copy.bPreview = setting->bPreview;
        copy.bMirror = setting->bMirror;
        copy.nPreviewCorner = setting->nPreviewCorner;
        CopyDeviceName(copy.szCamera, setting->szCamera);
        copy.nWindow1 = static_cast<int32_t>(setting->hWindow1);
        copy.nWindow2 = static_cast<int32_t>(setting->hWindow2);
        copy.nWidth = setting->nWidth;
        copy.nHeight = setting->nHeight;
        set_video_settings(&copy);
        return 0;
    });
}

void SIP_SetAudioSetting(const AudioSetting* setting) {
    MediaExport("SIP_SetAudioSetting", "SIP_SetAudioSetting.", -2, [&](CCallManager&) {
        if (!setting) {
            CAgentLog::Instance().Info("AudioSetting NULL!\n");
            return 0;
        }
        AudioSettings copy{};
        CopyDeviceName(copy.szPlayback, setting->szPlayback);
        CopyDeviceName(copy.szCapture, setting->szCapture);
        set_audio_settings(&copy);
        return 0;
    });
}

void SIP_SetCodecSetting(const CodecSetting* setting) {
    MediaExport("SIP_SetCodecSetting", "SIP_SetCodecSetting.", -2, [&](CCallManager&) {
        if (!setting) {
            CAgentLog::Instance().Info("CodecSetting NULL!\n");
            return 0;
        }
        // Both masks are sent whole on each call, so a codec whose flag is zero goes out with its
        // bit clear instead of keeping its earlier state.
        set_audio_codec(AudioMask(*setting));
        set_vedio_codec(VideoMask(*setting));
        return 0;
    });
}

int SIP_RemortVideoOpen(int callId, int open) {
    return MediaExport("SIP_RemortVideoOpen", nullptr, -2, [&](CCallManager&) {
        CAgentLog::Instance().Info("SIP_RemortVideoOpen,CallID %d,bOpen %d.", callId, open & 0xFF);
        // The low byte is passed on as it is, not reduced to 0 or 1: 257 becomes 1, but 2 stays 2.
        set_remote_video_open(open & 0xFF);
        return 0;
    });
}

int SIP_LocalVideoOpen(int open) {
    return MediaExport("SIP_LocalVideoOpen", nullptr, -2, [&](CCallManager&) {
        CAgentLog::Instance().Info("SIP_LocalVideoOpen,bOpen %d.", open & 0xFF);
        set_local_video_open(open & 0xFF);
        return 0;
    });
}

int SIP_SetMediaStrategy(int strategy) {
    ExportLockGuard lock;
    // MediaExport always ends the exception line with an exclamation mark; this export ends it
    // with a full stop and therefore uses the guard directly.
    return GuardedExport("SIP_SetMediaStrategy", ".", -2, [&] {
        CAgentLog::Instance().Info("SIP_SetMediaStrategy,MediaStrategy %d.", strategy);
        set_media_strategy(static_cast<unsigned char>(strategy & 0xFF));
        return 0;
    });
}

// nCallId and nQuery are inputs, and the other fields are filled in. Null gives -2 and an id other
// than the current call's gives -1, in both cases before anything is written.
int SIP_GetMediaInfo(SipMediaInfo* info) {
    return MediaExport("SIP_GetMediaInfo", "SIP_GetMediaInfo.", -2, [&](CCallManager& m) {
        if (!info) return -2;
        if (info->nCallId != m.CurrentCallId()) return -1;
        mediaInfo stack{};
        // The manager compares the id once more under its state lock, since the current call may
        // change after the check above.
        int result = m.GetMediaInfo(info->nCallId, info->nQuery, &stack);
        // The fields are copied back whatever the result is, so callers must go by the return
        // value.
        info->nQuery = stack.nQuery;
        info->nValue = stack.nValue;
        std::memset(info->szCodec, 0, sizeof(info->szCodec));
        // The length is bounded by the stack's field, so info->szCodec must be at least as large.
        // The zero fill above supplies the terminator.
        std::memcpy(info->szCodec, stack.szCodec, strnlen(stack.szCodec, sizeof(stack.szCodec) - 1));
        info->nValue1 = stack.nValue1;
        info->nValue2 = stack.nValue2;
        return result;
    });
}

// Returns the new call id, or -1 when there is already a call or the stack refuses. A negative
// result of the contact lookup comes through unchanged.
int SIP_CreateConf(int, int, int, int) {
    return MediaExport("SIP_CreateConf", "SIP_CreateConf.", -2,
                       [](CCallManager& m) { return m.CreateConf(); });
}

int SIP_CloseConf(void) {
    return MediaExport("SIP_CloseConf", "SIP_CloseConf.", -2,
                       [](CCallManager& m) { return m.CloseConf(); });
}

int SIP_JoinConf(int first, int second) {
    return MediaExport("SIP_JoinConf", "SIP_JoinConf.", -2,
                       [&](CCallManager& m) { return m.JoinConf(first, second); });
}

int SIP_LeaveConf(void) {
    return MediaExport("SIP_LeaveConf", "SIP_LeaveConf.", -2,
                       [](CCallManager& m) { return m.LeaveConf(); });
}

int SIP_RejectConf(void) {
    return MediaExport("SIP_RejectConf", "SIP_RejectConf.", -2,
                       [](CCallManager& m) { return m.RejectConf(); });
}

// The stack's own result comes back unchanged here, in SIP_DelConfMember and in SIP_SubConf,
// whereas closing, leaving and rejecting reduce it to 0 or -1.
int SIP_AddConfMember(int first, int second) {
    return MediaExport("SIP_AddConfMember", "SIP_AddConfMember.", -2,
                       [&](CCallManager& m) { return m.AddConfMember(first, second); });
}

int SIP_DelConfMember(int member) {
    return MediaExport("SIP_DelConfMember", "SIP_DelConfMember.", -2,
                       [&](CCallManager& m) { return m.DelConfMember(member); });
}

int SIP_SubConf(int value) {
    return MediaExport("SIP_SubConf", "SIP_SubConf.", -2,
                       [&](CCallManager& m) { return m.SubConf(value); });
}

// Goes straight to the SIP stack, as SIP_PubPresence does. The VYN_ pair instead goes through the
// manager to the presence service and needs its login.
int SIP_SubPresence(int first, int second) {
    return MediaExport("SIP_SubPresence", "SIP_SubPresence.", -2,
                       [&](CCallManager&) { return subscribe_presence(first, second); });
}

int SIP_PubPresence(int first, int second) {
    return MediaExport("SIP_PubPresence", nullptr, -2,
                       [&](CCallManager&) { return publish_presence(first, second); });
}

int VYN_PubPresence(int presence) {
    return MediaExport("VYN_PubPresence", nullptr, -2,
                       [&](CCallManager& m) { return m.PubPresence(presence); });
}

int VYN_SubPresence(int, int) {
    return MediaExport("VYN_SubPresence", "VYN_SubPresence.", -2,
                       [](CCallManager& m) { return m.SubPresence(); });
}

int Get_Rtp_Cfg(int* first, int* second) {
    return MediaExport("Get_Rtp_Cfg", "Get_Rtp_Cfg.", -2,
                       [&](CCallManager&) { return sdk_get_rtp_cfg(first, second); });
}

int Set_Rtp_Cfg(int first, int second) {
    return MediaExport("Set_Rtp_Cfg", "Set_Rtp_Cfg.", -2,
                       [&](CCallManager&) { return sdk_set_rtp_cfg(first, second); });
}

// Null gives -1 and changes nothing. The log lines spell the name Rtpp, so a search for the
// function's own spelling misses the entry line.
int Set_RTPP_Cfg(const RtppCfg* cfg) {
    return MediaExport("Set_Rtpp_Cfg", "Set_Rtpp_Cfg.", -2, [&](CCallManager&) {
        if (!cfg) {
            CAgentLog::Instance().Info("Set_RTPP_Cfg, NULL Error.");
            return -1;
        }
        rtpp_sdk_set_rtpp_mode(cfg->bRtppMode);
        rtpp_sdk_set_p2p_punch_mode(cfg->bP2PPunchMode);
        sdk_set_fec_ratio(cfg->nFecRatio1, cfg->nFecRatio2);
        sdk_set_FEC_IMode(cfg->bFecIMode);
        return 0;
    });
}

int Get_RTPP_Cfg(RtppCfg* cfg) {
    return MediaExport("Get_Rtpp_Cfg", "Get_Rtpp_Cfg.", -2, [&](CCallManager&) {
        if (!cfg) {
            CAgentLog::Instance().Info("Get_RTPP_Cfg, NULL Error.");
            return -1;
        }
        // The stack's answers for the three switches are reduced to 0 or 1, while the two ratios
        // are written by the stack directly.
        cfg->bP2PPunchMode = rtpp_sdk_get_p2p_punch_mode() ? 1 : 0;
        cfg->bRtppMode = rtpp_sdk_get_rtpp_mode() ? 1 : 0;
        sdk_get_fec_ratio(&cfg->nFecRatio1, &cfg->nFecRatio2);
        cfg->bFecIMode = sdk_is_FEC_IMode() ? 1 : 0;
        return 0;
    });
}

int UpdateMedia(int value) {
    return MediaExport("UpdateMedia", nullptr, -2,
                       [&](CCallManager& m) { return m.UpdateMedia(value); });
}

int AcceptUpdate(void) {
    return MediaExport("AcceptUpdate", nullptr, -2,
                       [](CCallManager& m) { return m.AcceptUpdate(); });
}

int RejectUpdate(void) {
    return MediaExport("RejectUpdate", nullptr, -2,
                       [](CCallManager& m) { return m.RejectUpdate(); });
}

int SendShortMsg(const char* userNum, const char* text, int length) {
    // Checked before the export lock is taken, so a bad call returns -3 without waiting for
    // another export. A length of 0 is accepted and passed on.
    if (!userNum || !text || length < 0) return morvik::BadArgument("SendShortMsg");
    return MediaExport("SendShortMsg", nullptr, -2, [&](CCallManager&) {
        return morvik::AgentSeams::Overlay().SendShortMsg(userNum, text, length);
    });
}
