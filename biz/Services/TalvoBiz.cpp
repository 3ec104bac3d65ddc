#include "biz/include/TalvoBiz.h"

#include "biz/Services/NoticeService.h"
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
