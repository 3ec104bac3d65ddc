// The SIP, overlay and media settings of "VivEderi.ini" as the SIP-client service reads them
// (texts at most 259 bytes; a missing key gives its default), and the records built from them.
#pragma once

#include <string>
#include <vector>

#include "agent/SipAgent.h"

class HelperService;

struct SipClientSettings {
    int detectRelay = 1;
    std::string domainIP;
    int domainPort = 5060;
    std::string outboundProxyIP;
    int outboundProxyPort = 0;
    std::string localIP;
    int localPort = 0;
    int autoAnswer = 0;
    int autoAnswerDelay = 1000;
    int mediaStrategy = 0;
    std::string ringBackFile = "RingBackFile.wav";
    std::string ringFile = "RingFile.wav";
    std::string dailToneFile = "DailToneFile.wav";
    int expireSeconds = 300;
    int optionInterval = 10;
    int timeout = 10000;
    int autoReg = 1;
    int keepAlive = 1;
    std::string bootIP;
    int bootPort = 0;
    int localVYNPort = 0;
    int tokenAuthen = 0;

    // Reads every value; an empty LocalIP becomes the address GetLocalIP finds.
    void Read(const HelperService& helper);
    // Points the record's texts into this object (which must outlive the record's use) and sets
    // its numbers.
    void Fill(SipAgentCfg& cfg) const;
};

// The VIDEO section: preview, mirror, corner, 352 x 288, and the camera: a name on the agent's
// list stays, another is replaced by the list's first, with an empty list the file's name stays;
// a name of 256 bytes or more is left out.
VideoSetting ReadVideoSetting(const HelperService& helper, const std::vector<std::string>& cameras);
// The AUDIO section's device names (each at most 255 bytes).
AudioSetting ReadAudioSetting(const HelperService& helper);
// The CODEC section: a flag is set when its key's number is 1.
CodecSetting ReadCodecSetting(const HelperService& helper);
// The camera names of a SIP_GetWebCamList buffer: each name ends with ';'.
void SplitWebcamList(const char* buffer, size_t size, std::vector<std::string>& names);
