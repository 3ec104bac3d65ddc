// The exported functions of libTalvoBiz.so.
#pragma once

#include "biz/include/IAccountService.h"
#include "biz/include/ICallLogService.h"
#include "biz/include/IContactService.h"
#include "biz/include/IDeviceInfoService.h"
#include "biz/include/IHelperService.h"
#include "biz/include/IMessageService.h"
#include "biz/include/INoticeService.h"
#include "biz/include/ISIPClientService.h"
#include "biz/include/ITaskService.h"

#define TALVOBIZ_API extern "C" __attribute__((visibility("default")))

// Creates the services once per process (a second call does nothing); always 0.
TALVOBIZ_API int InitServices();
// Stops the workers and destroys the services; always 0.
TALVOBIZ_API int UnInitServices();
// Null while the services are not initialised.
TALVOBIZ_API IAccountService* GetAccountSvc();
TALVOBIZ_API INoticeService* GetNoticeSvc();
TALVOBIZ_API ITaskService* GetTaskSvc();
TALVOBIZ_API IContactService* GetContactSvc();
TALVOBIZ_API ICallLogService* GetCallLogSvc();
TALVOBIZ_API ISIPClientService* GetSIPClientSvc();
TALVOBIZ_API IHelperService* GetHelperSvc();
TALVOBIZ_API IMessageService* GetMessageSvc();
TALVOBIZ_API IDeviceInfoService* GetDeviceInfoSvc();
