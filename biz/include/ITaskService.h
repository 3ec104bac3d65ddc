// ITask: one unit of work for the task executor; ITaskService: hands tasks to it.
#pragma once

class ITask {
public:
    // The work; runs on a worker thread.
    virtual void Run() = 0;
    // Ends the task's life (deletes the object); called once, whether Run ran or not.
    virtual void Release() = 0;

protected:
    ~ITask() = default;
};

class ITaskService {
public:
    // Queues the task on the library's executor; 0 for a null task. A task that cannot be queued
    // any more (the executor stopped) is released without running.
    virtual int AddTask(ITask* task) = 0;

protected:
    ~ITaskService() = default;
};
