/*
 * Each service lives in an atomic slot that FillSlot fills on first request and ClearSlot empties
 * in the destructor. Init publishes the manager before it asks for the core services, and UnInit
 * withdraws the pointer only after the teardown, so Instance() works during both. Getters whose
 * service needs the databases fetch those first, and services that listen for notices register
 * once their slot is filled. Post and QueueTask take ownership of what they are given and release
 * it when no service can accept it.
 */
#include "biz/Services/ServiceManager.h"

#include <sys/stat.h>

#include "biz/Database/LocalDatabases.h"
#include "biz/Protocols/ServiceAddresses.h"
#include "biz/Services/AccessPointService.h"
#include "biz/Services/AccountService.h"
#include "biz/Services/AsyncTaskExecutorImpl.h"
#include "biz/Services/CallLogService.h"
#include "biz/Services/ContactService.h"
#include "biz/Services/DeviceInfoService.h"
#include "biz/Services/HelperService.h"
#include "biz/Services/MessageService.h"
#include "biz/Services/NoticeService.h"
#include "biz/Services/SIPClientService.h"
#include "biz/Services/TaskService.h"
#include "biz/Tools/BizSettings.h"
#include "platform/home/Home.h"

std::atomic<ServiceManager*> ServiceManager::s_instance{nullptr};

namespace {

std::mutex g_lifeLock;  // serialises Init and UnInit

// Creates the slot's object once; racing callers wait on the manager's lock.
// Once closing, nothing is created any more. Constructors run under the manager's lock and so
// must not take the hub's lock (receivers take the manager's lock under the hub's); services
// register with the hub after the slot is filled (see Registered).
template <typename T, typename Make = T* (*)()>
T* FillSlot(std::recursive_mutex& lock, const std::atomic<bool>& closing, std::atomic<T*>& slot,
            Make make = [] { return new T(); }, bool* madeHere = nullptr) {
    // The acquire pairs with the release store below, so a caller that sees the pointer also sees
    // the finished object without taking the lock.
    if (T* existing = slot.load(std::memory_order_acquire)) return existing;
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Another thread may have filled the slot while this one waited. The lock already orders the
    // two, so a relaxed load is enough.
    if (T* existing = slot.load(std::memory_order_relaxed)) return existing;
    // This test comes after the look at the slot, so during the teardown a service that still
    // exists is handed out, while an absent one gives null.
    if (closing.load()) return nullptr;
    T* created = make();
    if (madeHere) *madeHere = true;
    slot.store(created, std::memory_order_release);
    return created;
}

template <typename T>
void ClearSlot(std::atomic<T*>& slot) {
    // The slot is null before the destructor runs, so a getter called meanwhile cannot return the
    // dying object. A service that was never created is a delete of null, which does nothing.
    delete slot.exchange(nullptr);
}

}  // namespace

// The account path is built from m_dataFolder, so that member must stay declared first in the
// class. A home of "/h" gives "/h/data/" and "/h/data/account.db".
ServiceManager::ServiceManager()
    : m_dataFolder(lumavo::lumavo_home() + "/data/"), m_accountDbPath(m_dataFolder + "account.db") {}

ServiceManager::~ServiceManager() {
    // Must come first: otherwise a getter called during the teardown could refill a slot that was
    // already cleared, and that object would never be deleted.
    m_closing.store(true);
    AsyncTaskExecutorImpl::Instance().Stop();
    if (ContactService* contacts = m_contactService.load()) contacts->Unregister();
    ClearSlot(m_contactService);
    if (MessageService* messages = m_messageService.load()) messages->Unregister();
    ClearSlot(m_messageService);
    // The SIP-client service stops the agent (a stop waits for a running request) before the
    // services its worker uses go.
    if (SIPClientService* sip = m_sipClientService.load()) {
        sip->Stop();
        sip->WaitIdle();
        sip->Unregister();
    }
    ClearSlot(m_sipClientService);
    ClearSlot(m_accountService);
    ClearSlot(m_taskService);
    ClearSlot(m_noticeService);
    ClearSlot(m_helperService);
    ClearSlot(m_callLogService);
    // Closed only now because the contact, message and call log services were built on a reference
    // to this object and have to be gone before it.
    if (LocalDatabases* databases = m_databases.load()) databases->Close();
    ClearSlot(m_databases);
    ClearSlot(m_accessPointService);
    ClearSlot(m_deviceInfoService);
}

void ServiceManager::Init() {
    std::lock_guard<std::mutex> life(g_lifeLock);
    if (Instance()) return;
    BizSettings::Set(BizSettings::Load());
    auto* manager = new ServiceManager();
    AsyncTaskExecutorImpl::Instance().Start();
    struct stat st{};
    // mkdir makes one level only, so the home folder must exist already. Mode 0700 keeps the data
    // to the owner.
    if (stat(manager->m_dataFolder.c_str(), &st) != 0) mkdir(manager->m_dataFolder.c_str(), 0700);
    // Published before the getters below run, so code they call can already reach the manager
    // through Instance().
    s_instance.store(manager, std::memory_order_release);
    manager->GetNoticeService();
    manager->GetContactService();
    manager->GetMessageService();
    manager->GetSIPClientService();
    manager->GetAccessPointService();
    manager->GetDatabases();
}

void ServiceManager::UnInit() {
    std::lock_guard<std::mutex> life(g_lifeLock);
    ServiceManager* manager = s_instance.load();
    if (!manager) return;
    delete manager;
    // Cleared after the delete, so a notice posted during the teardown still finds the manager: it
    // goes to the hub while that exists, and is released once the hub's slot is empty.
    s_instance.store(nullptr, std::memory_order_release);
    // The addresses the service parameters gave go with the services: a later start takes its
    // hosts from the settings until the service names others again.
    ServiceAddresses::Set({});
}

void ServiceManager::Post(int type, Notice* notice) {
    if (!notice) return;
    ServiceManager* manager = Instance();
    // Asking for the hub creates it if needed; null here means no manager, or a closing one
    // without a hub.
    if (NoticeService* hub = manager ? manager->GetNoticeService() : nullptr) {
        hub->PostNotice(type, notice);
    } else {
        notice->Release();
    }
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

AccountService* ServiceManager::GetAccountService() {
    bool made = false;
    AccountService* service = FillSlot(
        m_lock, m_closing, m_accountService, [] { return new AccountService(); }, &made);
    // Only the caller whose call created the object sees made as true, so the service registers
    // once however many threads race here. It runs after FillSlot has dropped the manager's lock.
    if (made) service->RegisterNotices();
    return service;
}

CallLogService* ServiceManager::GetCallLogService() {
    // Fetched before the slot is looked at, so a null result, possible once the manager is
    // closing, ends the call before a service is built on it.
    LocalDatabases* databases = GetDatabases();
    if (!databases) return nullptr;
    return FillSlot(m_lock, m_closing, m_callLogService,
                    [databases] { return new CallLogService(*databases); });
}

ContactService* ServiceManager::GetContactService() {
    LocalDatabases* databases = GetDatabases();
    if (!databases) return nullptr;
    bool made = false;
    ContactService* service = FillSlot(
        m_lock, m_closing, m_contactService, [databases] { return new ContactService(*databases); },
        &made);
    if (made) service->RegisterNotices();
    return service;
}

AccessPointService* ServiceManager::GetAccessPointService() {
    return FillSlot(m_lock, m_closing, m_accessPointService);
}

LocalDatabases* ServiceManager::GetDatabases() {
    return FillSlot(m_lock, m_closing, m_databases, [this] {
        auto* databases = new LocalDatabases();
        // Opened before the slot is published, so no caller gets the databases ahead of this
        // attempt. The result is dropped here; OpenAccountDb() is the call that returns one.
        databases->OpenAccountDb(m_accountDbPath);
        return databases;
    });
}

int ServiceManager::OpenAccountDb() {
    // Reads the slot directly and so creates nothing: the result is -1 until GetDatabases has run.
    LocalDatabases* databases = m_databases.load();
    return databases ? databases->OpenAccountDb(m_accountDbPath) : -1;
}

int ServiceManager::OpenUserFolder(const std::string& name) {
    // With the data folder "/h/data/" and the name "1001", the folder is "/h/data/1001" and the
    // database "/h/data/1001/user.db".
    std::string folder = m_dataFolder + name;
    std::string dbPath = folder + "/user.db";
    struct stat st{};
    if (stat(folder.c_str(), &st) != 0) mkdir(folder.c_str(), 0700);
    {
        // The scope ends before GetDatabases takes the manager's lock, so the two locks are not
        // nested. The paths are recorded even when the open below fails.
        std::lock_guard<std::mutex> guard(m_userLock);
        m_userFolder = folder;
        m_userDbPath = dbPath;
    }
    LocalDatabases* databases = GetDatabases();
    return databases ? databases->OpenUserDb(dbPath) : -1;
}

std::string ServiceManager::UserFolder() const {
    // Returns a copy made under the lock, since OpenUserFolder may replace the string at any time;
    // it is empty before the first user folder is opened.
    std::lock_guard<std::mutex> guard(m_userLock);
    return m_userFolder;
}

SIPClientService* ServiceManager::GetSIPClientService() {
    bool made = false;
    SIPClientService* service = FillSlot(
        m_lock, m_closing, m_sipClientService, [] { return new SIPClientService(); }, &made);
    if (made) service->RegisterNotices();
    return service;
}

MessageService* ServiceManager::GetMessageService() {
    LocalDatabases* databases = GetDatabases();
    if (!databases) return nullptr;
    bool made = false;
    MessageService* service = FillSlot(
        m_lock, m_closing, m_messageService, [databases] { return new MessageService(*databases); },
        &made);
    if (made) service->RegisterNotices();
    return service;
}

HelperService* ServiceManager::GetHelperService() {
    return FillSlot(m_lock, m_closing, m_helperService);
}

DeviceInfoService* ServiceManager::GetDeviceInfoService() {
    return FillSlot(m_lock, m_closing, m_deviceInfoService);
}

NoticeService* ServiceManager::GetNoticeService() {
    return FillSlot(m_lock, m_closing, m_noticeService);
}

TaskService* ServiceManager::GetTaskService() {
    return FillSlot(m_lock, m_closing, m_taskService);
}
