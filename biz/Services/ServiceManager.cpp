#include "biz/Services/ServiceManager.h"

#include <sys/stat.h>

#include "biz/Services/AsyncTaskExecutorImpl.h"
#include "biz/Services/NoticeService.h"
#include "biz/Services/TaskService.h"
#include "biz/Tools/BizSettings.h"
#include "platform/paths/ProgramFolder.h"

std::atomic<ServiceManager*> ServiceManager::s_instance{nullptr};

namespace {

std::mutex g_lifeLock;  // serialises Init and UnInit

// Creates the slot's object once; racing callers wait on the manager's lock.
// Once closing, nothing is created any more.
template <typename T>
T* FillSlot(std::recursive_mutex& lock, const std::atomic<bool>& closing, std::atomic<T*>& slot) {
    if (T* existing = slot.load(std::memory_order_acquire)) return existing;
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (T* existing = slot.load(std::memory_order_relaxed)) return existing;
    if (closing.load()) return nullptr;
    T* created = new T();
    slot.store(created, std::memory_order_release);
    return created;
}

template <typename T>
void ClearSlot(std::atomic<T*>& slot) {
    delete slot.exchange(nullptr);
}

}  // namespace

ServiceManager::ServiceManager()
    : m_dataFolder(lumavo::paths::ProgramFolder() + "data/"), m_accountDbPath(m_dataFolder + "account.db") {}

ServiceManager::~ServiceManager() {
    m_closing.store(true);
    AsyncTaskExecutorImpl::Instance().Stop();
    ClearSlot(m_taskService);
    ClearSlot(m_noticeService);
}

void ServiceManager::Init() {
    std::lock_guard<std::mutex> life(g_lifeLock);
    if (Instance()) return;
    BizSettings::Set(BizSettings::Load());
    auto* manager = new ServiceManager();
    AsyncTaskExecutorImpl::Instance().Start();
    struct stat st{};
    if (stat(manager->m_dataFolder.c_str(), &st) != 0) mkdir(manager->m_dataFolder.c_str(), 0700);
    s_instance.store(manager, std::memory_order_release);
    manager->GetNoticeService();
}

void ServiceManager::UnInit() {
    std::lock_guard<std::mutex> life(g_lifeLock);
    ServiceManager* manager = s_instance.load();
    if (!manager) return;
    delete manager;
    s_instance.store(nullptr, std::memory_order_release);
}

void ServiceManager::QueueTask(ITask* task) {
    if (!task) return;
    ServiceManager* manager = Instance();
    TaskService* tasks = manager ? manager->GetTaskService() : nullptr;
    if (tasks) {
        tasks->AddTask(task);
    } else {
        task->Release();
    }
}

NoticeService* ServiceManager::GetNoticeService() {
    return FillSlot(m_lock, m_closing, m_noticeService);
}

TaskService* ServiceManager::GetTaskService() {
    return FillSlot(m_lock, m_closing, m_taskService);
}
