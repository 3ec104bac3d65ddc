// Checking and copying the configuration record.
#include "agent/CAgentLog.h"
#include "agent/CCallManager.h"
#include "agent/CallTexts.h"

namespace morvik {
namespace {

// One required check: the first that fails logs its line.
struct CfgCheck {
    // Returns true when the record is wrong, not when it is right.
    bool (*fails)(const SipAgentCfg&);
    const char* line;
};

// The order matters, because only the first failure is logged: with inbound null and nDomainPort
// 0, just the inbound line appears. The text checks look for null alone, so an empty string
// passes. For the delay, 500 and 9000 pass while 499 and 9001 fail, even with nAutoAnswer 0. The
// access token is required only when nTokenAuthen is not 0. The lambdas capture nothing, which
// lets them convert to the plain function pointers of CfgCheck.
constexpr CfgCheck kCfgChecks[] = {
    {[](const SipAgentCfg& c) { return !c.inbound; }, "CheckCfg CallBack inbound NULL!"},
    {[](const SipAgentCfg& c) { return !c.disconnect; }, "CheckCfg CallBack disconnect NULL!"},
    {[](const SipAgentCfg& c) { return !c.registerdone; }, "CheckCfg CallBack registerdone NULL!"},
    {[](const SipAgentCfg& c) { return !c.callmsg; }, "CheckCfg CallBack callmsg NULL!"},
    {[](const SipAgentCfg& c) { return !c.szDomainIP; }, "CheckCfg szDomainIP NULL!"},
    {[](const SipAgentCfg& c) { return !c.szOutboundProxyIP; }, "CheckCfg szOutboundProxyIP NULL!"},
    {[](const SipAgentCfg& c) { return !c.szLocalIP; }, "CheckCfg szLocalIP NULL!"},
    {[](const SipAgentCfg& c) { return c.nDomainPort <= 0; }, "CheckCfg nDomainPort Error!"},
    {[](const SipAgentCfg& c) { return c.nOutboundProxyPort <= 0; },
     "CheckCfg nOutboundProxyPort Error!"},
    {[](const SipAgentCfg& c) { return c.nLocalPort <= 0; }, "CheckCfg nLocalPort Error!"},
    {[](const SipAgentCfg& c) { return c.nMediaStrategy < 0 || c.nMediaStrategy > 1; },
     "CheckCfg nMediaStrategy Error!"},
    {[](const SipAgentCfg& c) { return c.nAutoAnswer < 0 || c.nAutoAnswer > 1; },
     "CheckCfg nAutoAnswer Error!"},
    {[](const SipAgentCfg& c) { return c.nAutoAnswerDelay < 500 || c.nAutoAnswerDelay > 9000; },
     "CheckCfg AutoAnswer Delay need to be 500 < X < 9000 milliSecond!"},
    {[](const SipAgentCfg& c) { return !c.szLocalUserNum; }, "CheckCfg szLocalUserNum NULL!"},
    {[](const SipAgentCfg& c) { return !c.szPassWord; }, "CheckCfg szPassWord NULL!"},
    {[](const SipAgentCfg& c) { return c.nTokenAuthen != 0 && !c.szAccessToken; },
     "CheckCfg szAccessToken NULL!"},
    {[](const SipAgentCfg& c) { return !c.szBootIP; }, "CheckCfg szBootIP NULL!"},
    {[](const SipAgentCfg& c) { return c.nBootPort <= 0; }, "CheckCfg nBootPort Error!"},
    {[](const SipAgentCfg& c) { return c.nLocalVYNPort <= 0; }, "CheckCfg nLocalVYNPort Error!"},
};

// Building a std::string from a null pointer is undefined, and CheckCfg lets szExtInfo4Pre, and
// szAccessToken without token authentication, through as null.
std::string CfgText(const char* text) { return text ? std::string(text) : std::string(); }

}  // namespace

bool CCallManager::CheckCfg(const SipAgentCfg& cfg) {
    CAgentLog& log = CAgentLog::Instance();
    for (const CfgCheck& check : kCfgChecks) {
        if (check.fails(cfg)) {
            log.Info("%s", check.line);
            return false;
        }
    }
    // These four fields are optional: a null one is logged, but the record is still accepted.
    if (!cfg.szExtInfo4Pre) log.Info("CheckCfg szExtInfo4Pre Error!");
    if (!cfg.szRingFile) log.Info("CheckCfg szRingFile Not Found!");
    if (!cfg.szRingBackFile) log.Info("CheckCfg szRingBackFile Not Found!");
    if (!cfg.szDailToneFile) log.Info("CheckCfg szDailToneFile Not Found!");
    return true;
}

// Expects a record that CheckCfg has accepted: the user number and password go to CopyAgentText at
// the end without a null test of their own.
int CCallManager::CopyCfg(const SipAgentCfg& cfg) {
    // The callbacks are stored outside m_state because the event paths load them without taking
    // that lock.
    m_inbound.store(cfg.inbound);
    m_disconnect.store(cfg.disconnect);
    m_registerdone.store(cfg.registerdone);
    m_callmsg.store(cfg.callmsg);
    {
        std::lock_guard<std::mutex> lock(m_state);
        m_net.nDetectRelay = cfg.nDetectRelay;
        m_net.strUserNum = CfgText(cfg.szLocalUserNum);
        m_net.strDomainIP = CfgText(cfg.szDomainIP);
        m_net.strOutboundProxyIP = CfgText(cfg.szOutboundProxyIP);
        m_net.strLocalIP = CfgText(cfg.szLocalIP);
        m_net.strBootIP = CfgText(cfg.szBootIP);
        m_net.strAccessToken = CfgText(cfg.szAccessToken);
        m_net.strExtInfo4Pre = CfgText(cfg.szExtInfo4Pre);
        m_net.nDomainPort = cfg.nDomainPort;
        m_net.nOutboundProxyPort = cfg.nOutboundProxyPort;
        // This is the configured port; an EVT_LOCAL_PORT event later overwrites it with the port
        // the stack reports.
        m_net.nLocalPort = cfg.nLocalPort;
        m_net.nMediaStrategy = cfg.nMediaStrategy;
        m_net.nBootPort = cfg.nBootPort;
        m_net.nLocalVYNPort = cfg.nLocalVYNPort;
        m_net.nTokenAuthen = cfg.nTokenAuthen;
        // A null tone file keeps the name set earlier, for example by SetToneFile, instead of
        // clearing it.
        if (cfg.szDailToneFile) CopyAgentText(m_szDailTone, cfg.szDailToneFile);
        if (cfg.szRingFile) CopyAgentText(m_szRingFile, cfg.szRingFile);
        if (cfg.szRingBackFile) CopyAgentText(m_szRingBackFile, cfg.szRingBackFile);
        m_bAutoAnswer = cfg.nAutoAnswer != 0;
        m_nAutoAnswerDelay = cfg.nAutoAnswerDelay;
    }
    // The block above has released m_state by now, so the two mutexes are not held together here
    // and no lock order between them has to be respected.
    CallTexts& texts = AgentCallTexts();
    std::lock_guard<std::mutex> lock(texts.mutex);
    CopyAgentText(texts.g_szUserNum, cfg.szLocalUserNum);
    CopyAgentText(texts.g_szPassword, cfg.szPassWord);
    return 0;
}

}  // namespace morvik
