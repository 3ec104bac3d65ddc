// TaskService: hands tasks to the process-wide executor. No state of its own.
#pragma once

#include "biz/include/ITaskService.h"

class TaskService final : public ITaskService {
public:
    int AddTask(ITask* task) override;
};
