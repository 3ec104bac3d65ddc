// The client's one way into the business library: a table of its ten exported functions. The
// program fills it from libTalvoBiz.so (BizProduct.cpp); tests fill it from testing/fakebiz.
//
//   bizlib::GetNoticeSvc()->RegisterWindow(NOTICE_LOGIN_SUCCESS, queue);
//
// Every getter answers null while no table is installed or the library has no such service, so
// callers test the result as they would the real getter's. UI thread only (the table itself is
// written once before the windows exist).
#pragma once

#include "biz/include/IAccountService.h"
#include "biz/include/ICallLogService.h"
#include "biz/include/IContactService.h"
#include "biz/include/IDeviceInfoService.h"
#include "biz/include/IHelperService.h"
#include "biz/include/IMessageService.h"
#include "biz/include/INoticeService.h"
#include "biz/include/ISIPClientService.h"

namespace bizlib {

struct BizExports {
    int (*InitServices)() = nullptr;
    int (*UnInitServices)() = nullptr;
    IAccountService* (*GetAccountSvc)() = nullptr;
    ISIPClientService* (*GetSIPClientSvc)() = nullptr;
    INoticeService* (*GetNoticeSvc)() = nullptr;
    IHelperService* (*GetHelperSvc)() = nullptr;
    IContactService* (*GetContactSvc)() = nullptr;
    ICallLogService* (*GetCallLogSvc)() = nullptr;
    IMessageService* (*GetMessageSvc)() = nullptr;
    IDeviceInfoService* (*GetDeviceInfoSvc)() = nullptr;
};

// Installs the table (copied); an empty table uninstalls.
void SetBizExports(const BizExports& table);
const BizExports& Exports();

// The exports; a missing entry does nothing and answers 0 or null.
int InitServices();
int UnInitServices();
IAccountService* GetAccountSvc();
ISIPClientService* GetSIPClientSvc();
INoticeService* GetNoticeSvc();
IHelperService* GetHelperSvc();
IContactService* GetContactSvc();
ICallLogService* GetCallLogSvc();
IMessageService* GetMessageSvc();
IDeviceInfoService* GetDeviceInfoSvc();

}  // namespace bizlib
