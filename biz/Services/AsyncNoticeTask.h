// AsyncNoticeTask: one delivery of a posted notice, run on an executor worker. Without a hub (the
// services were torn down) the task only drops its handle.
#pragma once

#include "biz/Services/NoticeHandle.h"
#include "biz/include/ITaskService.h"

class AsyncNoticeTask final : public ITask {
public:
    AsyncNoticeTask(int type, NoticeHandle handle) : m_type(type), m_handle(std::move(handle)) {}

    void Run() override;
    void Release() override { delete this; }

private:
    ~AsyncNoticeTask() = default;

    int m_type;
    NoticeHandle m_handle;
};
