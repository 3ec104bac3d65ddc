// The fake business library: the ten exports of libTalvoBiz.so over fake services, for the
// client's tests. Install it with
//
//   lumavo::fakebiz::FakeBiz fake;              // one at a time
//   bizlib::SetBizExports(fake.Exports());
//
// As with the real library the getters answer null until InitServices and after UnInitServices;
// UnInitServices drops the hub's registrations and held-back records. The fake services live as
// long as the object, so a test reads their records after UnInitServices. Both calls are counted.
#pragma once

#include <memory>

#include "client/biz/BizExports.h"
#include "testing/fakebiz/FakeCallServices.h"
#include "testing/fakebiz/FakeNoticeHub.h"
#include "testing/fakebiz/FakeServices.h"

namespace lumavo::fakebiz {

class FakeBiz {
public:
    FakeBiz();
    ~FakeBiz();
    FakeBiz(const FakeBiz&) = delete;
    FakeBiz& operator=(const FakeBiz&) = delete;

    // The exports' table bound to this object.
    bizlib::BizExports Exports() const;

    // The services (valid between InitServices and UnInitServices; tests may script them first
    // by calling InitServices themselves).
    FakeNoticeHub& Hub() { return *m_hub; }
    FakeAccountService& Account() { return *m_account; }
    FakeContactService& Contacts() { return *m_contacts; }
    FakeCallLogService& CallLogs() { return *m_callLogs; }
    FakeSipClientService& Sip() { return *m_sip; }
    FakeHelperService& Helper() { return *m_helper; }
    FakeMessageService& Messages() { return *m_messages; }
    FakeDeviceInfoService& Devices() { return *m_devices; }

    bool Initialised() const { return m_initialised; }
    int InitCount() const { return m_initCount; }
    int UnInitCount() const { return m_unInitCount; }

    int Init();
    int UnInit();

private:
    bool m_initialised = false;
    int m_initCount = 0;
    int m_unInitCount = 0;
    std::unique_ptr<FakeNoticeHub> m_hub;
    std::unique_ptr<FakeAccountService> m_account;
    std::unique_ptr<FakeContactService> m_contacts;
    std::unique_ptr<FakeCallLogService> m_callLogs;
    std::unique_ptr<FakeSipClientService> m_sip;
    std::unique_ptr<FakeHelperService> m_helper;
    std::unique_ptr<FakeMessageService> m_messages;
    std::unique_ptr<FakeDeviceInfoService> m_devices;
};

}  // namespace lumavo::fakebiz
