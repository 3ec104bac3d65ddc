// ServiceManager: the process-wide owner of the library's services, created by InitServices and
// destroyed by UnInitServices. Services are created once, on first request, under the manager's
// lock, so that racing first callers get one object; the getters of the exports return null while
// no manager exists.
//
// Threads: Init and UnInit run on the client's UI thread; UnInit must not run while other threads
// use the services. Getters run on any thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class AccessPointService;
class AccountService;
class CallLogService;
class ContactService;
class DeviceInfoService;
class HelperService;
class ITask;
class LocalDatabases;
class MessageService;
class Notice;
class NoticeService;
class SIPClientService;
class TaskService;

class ServiceManager {
public:
    // The manager, or null outside InitServices .. UnInitServices.
    static ServiceManager* Instance() { return s_instance.load(std::memory_order_acquire); }
    // Creates the manager and its core services; nothing when it exists.
    static void Init();
    // Tears the services down in order and clears the process-wide pointer.
    static void UnInit();

    // Posts the notice through the hub, or releases it when there is no manager.
    static void Post(int type, Notice* notice);
    // Hands the task to the task service, or releases it when there is no manager or the executor
    // has stopped.
    static void QueueTask(ITask* task);

    AccountService* GetAccountService();
    NoticeService* GetNoticeService();
    TaskService* GetTaskService();
    CallLogService* GetCallLogService();
    ContactService* GetContactService();
    AccessPointService* GetAccessPointService();
    SIPClientService* GetSIPClientService();
    MessageService* GetMessageService();
    HelperService* GetHelperService();
    DeviceInfoService* GetDeviceInfoService();
    // The databases; created (with account.db opened) on first use.
    LocalDatabases* GetDatabases();
    // Opens account.db and creates its Account table.
    int OpenAccountDb();
    // The folder data/<name> (created, one level) and its user.db, replacing another user's.
    int OpenUserFolder(const std::string& name);
    std::string UserFolder() const;

    // "$LUMAVO_HOME/data/" (else "data/" beside the program).
    const std::string& DataFolder() const { return m_dataFolder; }
    const std::string& AccountDbPath() const { return m_accountDbPath; }

    ServiceManager(const ServiceManager&) = delete;
    ServiceManager& operator=(const ServiceManager&) = delete;

private:
    ServiceManager();
    ~ServiceManager();

    static std::atomic<ServiceManager*> s_instance;

    std::recursive_mutex m_lock;  // guards filling the slots
    std::atomic<bool> m_closing{false};
    std::atomic<AccountService*> m_accountService{nullptr};
    std::atomic<TaskService*> m_taskService{nullptr};
    std::atomic<NoticeService*> m_noticeService{nullptr};
    std::atomic<CallLogService*> m_callLogService{nullptr};
    std::atomic<ContactService*> m_contactService{nullptr};
    std::atomic<LocalDatabases*> m_databases{nullptr};
    std::atomic<AccessPointService*> m_accessPointService{nullptr};
    std::atomic<SIPClientService*> m_sipClientService{nullptr};
    std::atomic<MessageService*> m_messageService{nullptr};
    std::atomic<HelperService*> m_helperService{nullptr};
    std::atomic<DeviceInfoService*> m_deviceInfoService{nullptr};
    std::string m_dataFolder;
    std::string m_accountDbPath;
    mutable std::mutex m_userLock;
    std::string m_userFolder;  // guarded by m_userLock
    std::string m_userDbPath;  // guarded by m_userLock
};
