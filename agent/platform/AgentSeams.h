// The agent's narrow seams to its surroundings: window messages, tones, the crash handler and the
// overlay adapter. Each has a default; tests install their own
// (Install with nullptr restores the default). Installed objects are not owned and must outlive
// their use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace morvik {

// Posts a message to a window of this process (posted, never sent); a failure is ignored. Hold
// and Let bracket the time a window is bound (the default takes a reference of a live handle of
// the window kit for it, and never touches a value that is none).
class IWindowPoster {
public:
    virtual ~IWindowPoster() = default;
    virtual void Post(intptr_t window, unsigned message, intptr_t wParam, intptr_t lParam) = 0;
    virtual void Hold(intptr_t) {}
    virtual void Let(intptr_t) {}
};

// Plays one looping tone file at a time.
class ITonePlayer {
public:
    virtual ~ITonePlayer() = default;
    // Starts `file` looping, asynchronously; false when it cannot be played.
    virtual bool PlayLooping(const std::string& file) = 0;
    // Stops what is playing (nothing when nothing plays).
    virtual void Stop() = 0;
};

// The crash handler bracketing the life of a call manager; results are not read.
class ICrashHandler {
public:
    virtual ~ICrashHandler() = default;
    virtual void Install() = 0;
    virtual void UnInstall() = 0;
};

// A media relay server as the overlay adapter hands it to the stack.
struct RelayServerEntry {
    std::string ip;
    int port = 0;
    int isp = 2;
    std::string domain;
};

// What the call manager asks of the overlay adapter (CVYNClient): the names are the adapter's.
class IVYNClient {
public:
    virtual ~IVYNClient() = default;
    virtual void Leave() = 0;
    virtual void SetDetectContinue(bool on) = 0;
    virtual void ClearRelayServers() = 0;
    // Up to 2 relays for a call appended to `relays`; the number taken, or -1.
    virtual int GetRelayServers(std::vector<RelayServerEntry>* relays) = 0;
    // A relay not handed out before in this call, as "ip:port"; the number offered, or -1.
    virtual int GetNewStunServer(std::string* address) = 0;
    virtual void CleanPubedResource() = 0;
    // Sends bytes to the signalling node; 0 when sending is switched off.
    virtual int SendToSN(const char* data, int length) = 0;
    // The SIP contact of a user number: 0 with the contact, 404 unknown, 408 no answer.
    virtual int GetSipCallee(const std::string& number, std::string* contact) = 0;
    // The conference service's contact: 0 found, -1 not found, -2 no answer.
    virtual int GetSipConfer(std::string* contact) = 0;
    // A text to the presence server (the login answer appended); the overlay's result.
    virtual int SendToUCS(const std::string& text) = 0;
    // A short message to another user's key "vynp:<number>"; the overlay's result.
    virtual int SendShortMsg(const char* number, const char* text, int length) = 0;
};

struct AgentSeams {
    static IWindowPoster& Window();
    static ITonePlayer& Tones();
    static ICrashHandler& Crash();
    static IVYNClient& Overlay();

    static void Install(IWindowPoster* window);
    static void Install(ITonePlayer* tones);
    static void Install(ICrashHandler* crash);
    static void Install(IVYNClient* overlay);
};

}  // namespace morvik
