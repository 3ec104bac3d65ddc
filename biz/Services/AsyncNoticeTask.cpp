/*
 * Looks up the hub when a worker runs the task, not when the notice is posted.
 */
#include "biz/Services/AsyncNoticeTask.h"

#include "biz/Services/NoticeService.h"
#include "biz/Services/ServiceManager.h"

void AsyncNoticeTask::Run() {
    if (ServiceManager* manager = ServiceManager::Instance()) {
        if (NoticeService* hub = manager->GetNoticeService()) hub->Deliver(m_type, m_handle);
    }
}
