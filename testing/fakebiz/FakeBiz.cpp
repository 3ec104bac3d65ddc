/*
 * Builds a table of plain functions that lead to one FakeBiz through g_fakeBiz, since such
 * functions cannot carry an object of their own. The constructor sets that pointer and the
 * destructor clears it. Init and UnInit switch m_initialised, which decides whether the getters
 * hand out a service.
 */
#include "testing/fakebiz/FakeBiz.h"

#include <cassert>

namespace lumavo::fakebiz {

namespace {

FakeBiz* g_fakeBiz = nullptr;  // the one installed object

int FakeInitServices() { return g_fakeBiz ? g_fakeBiz->Init() : 0; }
int FakeUnInitServices() { return g_fakeBiz ? g_fakeBiz->UnInit() : 0; }

// Calls the given FakeBiz accessor and converts the fake to its service interface; null when no
// object is installed or it is not initialised.
template <typename Service, typename Fake>
Service* Live(Fake& (FakeBiz::*get)()) {
    if (!g_fakeBiz || !g_fakeBiz->Initialised()) return nullptr;
    return &(g_fakeBiz->*get)();
}

IAccountService* FakeGetAccountSvc() { return Live<IAccountService>(&FakeBiz::Account); }
INoticeService* FakeGetNoticeSvc() { return Live<INoticeService>(&FakeBiz::Hub); }
IContactService* FakeGetContactSvc() { return Live<IContactService>(&FakeBiz::Contacts); }
ICallLogService* FakeGetCallLogSvc() { return Live<ICallLogService>(&FakeBiz::CallLogs); }
ISIPClientService* FakeGetSIPClientSvc() { return Live<ISIPClientService>(&FakeBiz::Sip); }
IHelperService* FakeGetHelperSvc() { return Live<IHelperService>(&FakeBiz::Helper); }
IMessageService* FakeGetMessageSvc() { return Live<IMessageService>(&FakeBiz::Messages); }
IDeviceInfoService* FakeGetDeviceInfoSvc() { return Live<IDeviceInfoService>(&FakeBiz::Devices); }

}  // namespace

FakeBiz::FakeBiz()
    : m_hub(std::make_unique<FakeNoticeHub>()),
      m_account(std::make_unique<FakeAccountService>()),
      m_contacts(std::make_unique<FakeContactService>()),
      m_callLogs(std::make_unique<FakeCallLogService>()),
      m_sip(std::make_unique<FakeSipClientService>()),
      m_helper(std::make_unique<FakeHelperService>()),
      m_messages(std::make_unique<FakeMessageService>()),
      m_devices(std::make_unique<FakeDeviceInfoService>()) {
    assert(!g_fakeBiz && "one FakeBiz at a time");
    g_fakeBiz = this;
}

// A table copied earlier may still be called afterwards: its getters then answer null, and its
// init and uninit functions answer 0 without counting.
FakeBiz::~FakeBiz() {
    m_hub->Reset();
    g_fakeBiz = nullptr;
}

bizlib::BizExports FakeBiz::Exports() const {
    bizlib::BizExports table;
    table.InitServices = &FakeInitServices;
    table.UnInitServices = &FakeUnInitServices;
    table.GetAccountSvc = &FakeGetAccountSvc;
    table.GetNoticeSvc = &FakeGetNoticeSvc;
    table.GetContactSvc = &FakeGetContactSvc;
    table.GetCallLogSvc = &FakeGetCallLogSvc;
    table.GetSIPClientSvc = &FakeGetSIPClientSvc;
    table.GetHelperSvc = &FakeGetHelperSvc;
    table.GetMessageSvc = &FakeGetMessageSvc;
    table.GetDeviceInfoSvc = &FakeGetDeviceInfoSvc;
    return table;
}

int FakeBiz::Init() {
    ++m_initCount;
    m_initialised = true;
    return 0;
}

// The state is a flag, not a count: after two Init calls a single UnInit turns the getters to
// null. A UnInit without Init is counted but leaves the hub alone.
int FakeBiz::UnInit() {
    ++m_unInitCount;
    if (m_initialised) m_hub->Reset();
    m_initialised = false;
    return 0;
}

}  // namespace lumavo::fakebiz
