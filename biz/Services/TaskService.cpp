/*
 * Turns the executor's Push result into 1 or 0; null gives 0.
 */
#include "biz/Services/TaskService.h"

#include "biz/Services/AsyncTaskExecutorImpl.h"

int TaskService::AddTask(ITask* task) {
    if (!task) return 0;
    return AsyncTaskExecutorImpl::Instance().Push(task) ? 1 : 0;
}
