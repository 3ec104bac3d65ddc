/*
 * Turns the stored settings, read by section and key through the helper service, into the
 * structures the call agent takes. Read loads the values into the object and Fill then lends them
 * to the agent's configuration, so Read has to come first. The video, audio and codec readers
 * return self-contained structures instead, with device names copied into fixed-size fields.
 * SplitWebcamList yields camera names in the list form that ReadVideoSetting checks the stored
 * camera against.
 */
#include "biz/Services/SipClientSettings.h"

#include <algorithm>
#include <cstring>

#include "biz/Services/HelperService.h"
#include "biz/Tools/Utilities.h"

namespace {

// Copies at most size - 1 bytes and a terminating zero.
void CopyCut(char* field, size_t size, const std::string& text) {
    // The size must be at least 1, since 0 would wrap round to a huge limit. A field of 8 bytes
    // given 10 characters keeps the first 7.
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

}  // namespace

void SipClientSettings::Read(const HelperService& h) {
    detectRelay = h.ReadNumber("DetectRelay", "RELAYMANAGER", 1);
    domainIP = h.ReadSetting("DomainIP", "VIVEDERI", "");
    domainPort = h.ReadNumber("DomainPort", "VIVEDERI", 5060);
    outboundProxyIP = h.ReadSetting("OutboundProxyIP", "VIVEDERI", "");
    outboundProxyPort = h.ReadNumber("OutboundProxyPort", "VIVEDERI", 0);
    localIP = h.ReadSetting("LocalIP", "VIVEDERI", "");
    // An empty address counts as not configured, so the machine's own is looked up at each Read.
    if (localIP.empty()) localIP = GetLocalIP();
    localPort = h.ReadNumber("LocalPort", "VIVEDERI", 0);
    autoAnswer = h.ReadNumber("AutoAnswer", "VIVEDERI", 0);
    autoAnswerDelay = h.ReadNumber("DelayMilliSeconds", "VIVEDERI", 1000);
    mediaStrategy = h.ReadNumber("MediaStrategy", "VIVEDERI", 0);
    ringBackFile = h.ReadSetting("RingBackFile", "VIVEDERI", "RingBackFile.wav");
    ringFile = h.ReadSetting("RingFile", "VIVEDERI", "RingFile.wav");
    dailToneFile = h.ReadSetting("DailToneFile", "VIVEDERI", "DailToneFile.wav");
    expireSeconds = h.ReadNumber("ExpireSeconds", "VIVEDERI", 300);
    optionInterval = h.ReadNumber("OptionInterval", "VIVEDERI", 10);
    timeout = h.ReadNumber("Timeout", "VIVEDERI", 10000);
    autoReg = h.ReadNumber("AutoReg", "VIVEDERI", 1);
    keepAlive = h.ReadNumber("KeepAlive", "VIVEDERI", 1);
    bootIP = h.ReadSetting("BootStrapIP", "VYNP", "");
    bootPort = h.ReadNumber("BootStrapPort", "VYNP", 0);
    localVYNPort = h.ReadNumber("LocalVYNPort", "VYNP", 0);
    tokenAuthen = h.ReadNumber("TokenAuthen", "VYNP", 0);
}

void SipClientSettings::Fill(SipAgentCfg& cfg) const {
    cfg.nDetectRelay = detectRelay;
    // The string fields are borrowed pointers, not copies: cfg is usable only while this object
    // lives, and another Read may leave them dangling.
    cfg.szDomainIP = domainIP.c_str();
    cfg.nDomainPort = domainPort;
    cfg.szOutboundProxyIP = outboundProxyIP.c_str();
    cfg.nOutboundProxyPort = outboundProxyPort;
    cfg.szLocalIP = localIP.c_str();
    cfg.nLocalPort = localPort;
    cfg.nAutoAnswer = autoAnswer;
    cfg.nAutoAnswerDelay = autoAnswerDelay;
    cfg.nMediaStrategy = mediaStrategy;
    cfg.szRingBackFile = ringBackFile.c_str();
    cfg.szRingFile = ringFile.c_str();
    cfg.szDailToneFile = dailToneFile.c_str();
    cfg.szBootIP = bootIP.c_str();
    cfg.nBootPort = bootPort;
    cfg.nLocalVYNPort = localVYNPort;
    cfg.nTokenAuthen = tokenAuthen;
}

VideoSetting ReadVideoSetting(const HelperService& h, const std::vector<std::string>& cameras) {
    VideoSetting video{};
    // Only the value 1 switches the preview on; any other number, such as 2, counts as off. The
    // mirror flag works the same way.
    video.bPreview = h.ReadNumber("UsePreview", "VIDEO", 1) == 1;
    video.bMirror = h.ReadNumber("MirrorVideo", "VIDEO", 0) == 1;
    video.nPreviewCorner = h.ReadNumber("CornerPosition", "VIDEO", 1);
    video.nWidth = 352;
    video.nHeight = 288;
    std::string camera = h.ReadSetting("DriverName", "VIDEO", "");
    // A stored camera that is not in the list gives way to the first one: with "A" and "B"
    // present, a stored "C" becomes "A". An empty list leaves the stored name as it is.
    if (!cameras.empty() && std::find(cameras.begin(), cameras.end(), camera) == cameras.end()) {
        camera = cameras.front();
    }
    // A name that does not fit together with its zero is left out whole, so szCamera stays empty;
    // the audio names below are cut instead.
    if (camera.size() < sizeof(video.szCamera)) CopyCut(video.szCamera, sizeof video.szCamera, camera);
    return video;
}

AudioSetting ReadAudioSetting(const HelperService& h) {
    AudioSetting audio{};
    CopyCut(audio.szPlayback, sizeof audio.szPlayback, h.ReadSetting("OutDriverName", "AUDIO", ""));
    CopyCut(audio.szCapture, sizeof audio.szCapture, h.ReadSetting("CapDriverName", "AUDIO", ""));
    return audio;
}

CodecSetting ReadCodecSetting(const HelperService& h) {
    CodecSetting codec{};
    // A codec is on only when its key holds 1, so one that is not configured stays off.
    auto on = [&h](const char* key) -> uint8_t { return h.ReadNumber(key, "CODEC", 0) == 1; };
    codec.bPCMA = on("PCMA(G.711A)");
    codec.bPCMU = on("PCMU(G.711U)");
    codec.bILBC = on("iLBC");
    codec.bG729 = on("G.729");
    codec.bSpeex = on("Speex_nb");
    on("GSM");    // read, not used
    on("H.263");  // read, not used
    codec.bH264 = on("H.264");
    return codec;
}

void SplitWebcamList(const char* buffer, size_t size, std::vector<std::string>& names) {
    // The search stops at size, so the buffer needs no terminating zero; without one the whole
    // buffer is text.
    const char* end = static_cast<const char*>(std::memchr(buffer, '\0', size));
    std::string_view text(buffer, end ? static_cast<size_t>(end - buffer) : size);
    // Each name must end in a semicolon: "A;B;C" adds "A" and "B" and drops the unfinished "C",
    // while "A;;" adds "A" and an empty name. Names are appended to what the list already holds.
    for (size_t semicolon = text.find(';'); semicolon != std::string_view::npos;
         semicolon = text.find(';')) {
        names.emplace_back(text.substr(0, semicolon));
        text.remove_prefix(semicolon + 1);
    }
}
