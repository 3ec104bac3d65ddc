#include "biz/include/TalvoBiz.h"

#include "biz/Services/AccountService.h"
#include "biz/Services/CallLogService.h"
#include "biz/Services/ContactService.h"
#include "biz/Services/DeviceInfoService.h"
#include "biz/Services/HelperService.h"
#include "biz/Services/MessageService.h"
#include "biz/Services/NoticeService.h"
#include "biz/Services/SIPClientService.h"
#include "biz/Services/ServiceManager.h"
#include "biz/Services/TaskService.h"

int InitServices() {
    ServiceManager::Init();
    return 0;
}

int UnInitServices() {
    ServiceManager::UnInit();
    return 0;
}

INoticeService* GetNoticeSvc() {
    ServiceManager* manager = ServiceManager::Instance();
    return manager ? manager->GetNoticeService() : nullptr;
}

ITaskService* GetTaskSvc() {
    ServiceManager* manager = ServiceManager::Instance();
    return manager ? manager->GetTaskService() : nullptr;
}

IAccountService* GetAccountSvc() {
    ServiceManager* manager = ServiceManager::Instance();
    return manager ? manager->GetAccountService() : nullptr;
}

ICallLogService* GetCallLogSvc() {
    ServiceManager* manager = ServiceManager::Instance();
    return manager ? manager->GetCallLogService() : nullptr;
}

IContactService* GetContactSvc() {
    ServiceManager* manager = ServiceManager::Instance();
    return manager ? manager->GetContactService() : nullptr;
}

ISIPClientService* GetSIPClientSvc() {
    ServiceManager* manager = ServiceManager::Instance();
    return manager ? manager->GetSIPClientService() : nullptr;
}

IHelperService* GetHelperSvc() {
    ServiceManager* manager = ServiceManager::Instance();
    return manager ? manager->GetHelperService() : nullptr;
}

IMessageService* GetMessageSvc() {
    ServiceManager* manager = ServiceManager::Instance();
    return manager ? manager->GetMessageService() : nullptr;
}

IDeviceInfoService* GetDeviceInfoSvc() {
    ServiceManager* manager = ServiceManager::Instance();
    return manager ? manager->GetDeviceInfoService() : nullptr;
}
