// The front to the call agent: starts and stops it, places, answers and hangs up calls, and turns
// its callbacks into notices (29 to 37, 44, 58, 59). Requests that can block are queued for the
// service's worker thread (one pending request per kind); the other operations run at once on the
// caller's thread.
#pragma once

#include <string>
#include <vector>

class ISIPClientService {
public:
    // Appends the agent's camera names.
    virtual void GetWebcamList(std::vector<std::string>& list) = 0;
    // 0 for an empty account; else queues the start for the logged-in number and returns 1.
    // Notice 32 reports the result.
    virtual int Start(const std::string& account, const std::string& password, int first,
                      int second) = 0;
    // Queues a stop when the agent is started (notice 33).
    virtual void Stop() = 0;
    // Queues a registration; 0.
    virtual int Register() = 0;
    // 0 when queued (notice 34 reports the call); -1 for an empty number or while a call request
    // is pending (then also notice 34 with -1).
    virtual int MakeCall(const std::string& number) = 0;
    // Queues a hang-up (notice 35); 0.
    virtual int HangupCall() = 0;
    // Queues an answer (notice 36); 0.
    virtual int AnswerCall() = 0;
    // 0 idle, 1 outgoing, 2 incoming ringing, 3 connected, 4 ended.
    virtual int GetCallState() = 0;
    virtual int SetSpeakerVolume(int volume) = 0;
    virtual int GetSpeakerVolume() = 0;
    // 1 opens, 0 closes the local video; the agent's result.
    virtual int LocalVideoOpen(int open) = 0;
    // 1 when the local video is open.
    virtual int GetLocalVideoState() = 0;
    // Always 1.
    virtual int Reserved12() = 0;
    // Queues a start that takes over an account logged in elsewhere (notice 32); 0.
    virtual int ForceJoinVYNStart() = 0;
    // Subscribes every presence: 0, or -1 when the agent refuses.
    virtual int SubPresence() = 0;
    // Publishes the own presence; the agent's result.
    virtual int PubPresence() = 0;
    // Sends a short text to the number over the agent; always 0.
    virtual int SendShortMsg(std::string number, std::string text) = 0;

protected:
    ~ISIPClientService() = default;
};
