/*
 * Offers the library's services to its callers as free functions over one ServiceManager. The
 * getters look the instance up on each call and keep no pointer of their own. With no instance
 * they give null, so a caller has to check the result each time.
 */
#include "biz/include/TalvoBiz.h"

#include "biz/Services/AccountService.h"
#include "biz/Services/CallLogService.h"
#include "biz/Services/ContactService.h"
#include "biz/Services/NoticeService.h"
#include "biz/Services/ServiceManager.h"
#include "biz/Services/TaskService.h"

int InitServices() {
    ServiceManager::Init();
    // The result is a constant 0 and says nothing about how Init went.
    return 0;
}

int UnInitServices() {
    ServiceManager::UnInit();
    return 0;
}

INoticeService* GetNoticeSvc() {
    // Read once into a local, so that the null test and the call below use the same pointer.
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

// The services behind these four are not built yet: null, as before InitServices.
ISIPClientService* GetSIPClientSvc() {
    return nullptr;
}

IHelperService* GetHelperSvc() {
    return nullptr;
}

IMessageService* GetMessageSvc() {
    return nullptr;
}

IDeviceInfoService* GetDeviceInfoSvc() {
    return nullptr;
}
