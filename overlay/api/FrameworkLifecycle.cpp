// Start and stop of the overlay framework (initVYNFramework, destroyVYNFramework).
#include "Globals.h"
#include "api/VYNClient.h"
#include "comlib/ScopedLock.h"
#include "log/Log.h"
#include "log/Logger.h"
#include "node/Client.h"
#include "node/ServiceHooks.h"
#include "protocol/StatusMgr.h"
#include "protocol/VYNProtocolImp.h"
#include "services/ResourceMgr.h"
#include "services/UCSProxyMgr.h"
#include "services/ValueStoreHooks.h"
#include "src/sys/Compressor.h"
#include "src/sys/ProcessStat.h"
#include "src/sys/SystemStat.h"
#include "src/worker/VYNDispatcher.h"
#include "timer/TimerManager.h"
#include "transaction/TransactionMgr.h"
#include "transport/Transport.h"
#include "transport/UdpSocket.h"
#include "transport/VYNSimulator.h"

using namespace VYNFramework;

namespace {

constexpr int kStartWaitMs = 10000;
constexpr int kStopWaitMs = 5000;

// The engine's calls into the services while the framework runs.
ValueStoreHooks* g_hooks = nullptr;

void release_statistics() {
    ProcessStat::release();
    SystemStat::release();
}

// The socket on the configured address, or null with `result` set (logging is then shut down
// and nothing stays behind).
UdpSocket* open_socket(const char* ip, uint16_t port, int& result) {
    auto* socket = new UdpSocket(ip, port);
    result = socket->open();
    if (result == SUCCESS) return socket;
    log_shutdown();
    delete socket;
    return nullptr;
}

// Starts the parts in order of dependence: timers and workers first, then the store, and the
// transport only once the hooks and the inbound router are in place, since its receive thread may
// deliver a message at once.
void start_threads(Logger& log) {
    log.trace("Starting TimerManager");
    TimerManager::instance()->start(nullptr, kStartWaitMs);
    log.trace("TimerManager started");

    const int processors = ProcessStat::instance()->init();
    log.debug("Processor count %d", processors);
    VYNDispatcher* dispatcher = VYNDispatcher::instance();
    log.debug("Set max worker count to %d", 2 * processors + 2);
    // With 4 processors this asks for 10 workers; the dispatcher may settle on another number, so
    // the count is read back for the log.
    dispatcher->set_worker_count(2 * processors + 2);
    log.debug("Actual worker count trim to %d", dispatcher->get_worker_count());
    log.trace("Starting worker threads");
    dispatcher->start_workers();
    log.trace("All worker threads started");

    log.trace("Starting ResourceMgr");
    ResourceMgr* store = ResourceMgr::instance();
    store->start(nullptr, kStartWaitMs);
    // The timer's id is kept in the store because stop_threads needs it to cancel the schedule.
    store->set_timer_id(store->schedule(store, ResourceMgr::kPeriodMs, nullptr, true));
    // The hooks hold a reference to the store, so they have to be deleted before ResourceMgr is
    // released.
    g_hooks = new ValueStoreHooks(*store);
    ServiceHooks::install(g_hooks);
    log.trace("ResourceMgr started");

    InboundRouter::install(StatusMgr::instance());
    log.trace("Starting Transport");
    g_transport.start(nullptr, kStartWaitMs);
    log.trace("Transport started");

    log.trace("Starting transport simulator");
    VYNSimulator::instance()->start(nullptr, kStartWaitMs);
    log.trace("Transport simulator started");
}

// TransactionMgr is released at each stop, so a restart meets a fresh instance and these values
// have to be set again.
void apply_transaction_settings() {
    setTransactionTimerMode(STEP);
    setTransactionRetransmitMode(FLOOD);
    TransactionMgr::instance()->set_copies_cap(2);
    setTimeout(11, -1, -1);
    TransactionMgr::instance()->set_send_copies(2);
}

// Stops every thread: nothing reads, runs or fires any more when this returns.
void stop_threads(Logger& log) {
    log.debug("Stopping ResourceMgr");
    ResourceMgr* store = ResourceMgr::instance();
    // The periodic call is cancelled while the timer threads still exist; they are stopped only
    // after the store, the transport and the workers.
    store->cancel(store->get_timer_id(), nullptr);
    store->stop(kStopWaitMs);
    log.debug("ResourceMgr Stopped");

    log.debug("Stopping Transport");
    g_transport.stop(kStopWaitMs);
    log.debug("Transport Stopped");

    log.debug("Stopping worker threads");
    VYNDispatcher::instance()->stop_workers();
    log.debug("All worker threads stopped");

    log.debug("Stopping timer threads");
    TimerManager::instance()->stop(kStopWaitMs);
    log.debug("Timer threads stopped");

    // Asking exists first matters, because instance would create the object merely to stop it.
    if (UCSProxyMgr::exists()) {
        log.debug("Stopping ucs threads");
        UCSProxyMgr* proxy = UCSProxyMgr::instance();
        proxy->terminate_get_ucs();
        if (proxy->is_running()) {
            proxy->stop(kStopWaitMs);
            log.debug("Ucs threads stopped");
        } else {
            log.debug("Ucs threads not running");
        }
    }
}

// Runs only after stop_threads, since it frees workers, sockets and singletons that running
// threads would still use.
void release_objects(Logger& log) {
    g_transport.clear_sockets();
    VYNDispatcher::instance()->delete_workers();
    ResourceMgr::instance()->clear_publish_table();
    // Uninstalls the hooks only if they are still the ones set at start, and does so before the
    // delete, so that no dangling pointer stays installed.
    if (ServiceHooks::instance() == g_hooks) ServiceHooks::install(nullptr);
    delete g_hooks;
    g_hooks = nullptr;

    TransactionMgr::release();
    VYNDispatcher::release();
    ResourceMgr::release();
    TimerManager::release();
    if (UCSProxyMgr::exists()) UCSProxyMgr::release();

    if (VYNSimulator::exists()) {
        log.debug("Stopping transport simulator");
        VYNSimulator::instance()->stop(kStopWaitMs);
        log.debug("Transport simulator stopped");
        VYNSimulator::release();
    }
}

}  // namespace

// Starts the framework, or restarts it when it is already running. The socket is opened before any
// thread starts, so a failure there has only the state and the statistics to undo.
int initVYNFramework(const char* local_ip, uint16_t local_port, const char*, uint16_t,
                     const LogConf* log_conf) {
    Client& client = g_client;
    comLib::ScopedLock lock(client.get_init_lock());
    // destroyVYNFramework takes the same init lock again, so that lock has to be one its owning
    // thread can re-enter.
    if (client.get_init_state() != IS_NOTINITIALIZED) destroyVYNFramework();
    client.set_init_state(IS_INITIALIZING);

    // Null keeps the log settings the client already has. New ones are applied before the banner
    // and the first trace are written.
    if (log_conf != nullptr) {
        const LogConf conf = *log_conf;
        client.set_log_config(conf);
    }
    Logger log("VYNFramework");
    client.print_banner();
    ProcessStat::instance()->get_cpu_usage();  // first samples: later calls measure from here
    SystemStat::instance()->get_cpu_usage();

    int result = SUCCESS;
    UdpSocket* socket = open_socket(local_ip, local_port, result);
    if (socket == nullptr) {
        // Back to the initial state, so the caller can try again with another address or port.
        client.set_init_state(IS_NOTINITIALIZED);
        release_statistics();
        return result;
    }
    // The transport owns the socket once it accepts it; a refused one still belongs to this
    // function and is freed here.
    if (g_transport.add_socket(socket) != SUCCESS) delete socket;
    client.init();

    start_threads(log);
    apply_transaction_settings();
    // Set last, because destroyVYNFramework accepts no state but this one.
    client.set_init_state(IS_INITIALIZED);
    return SUCCESS;
}

// Undoes a completed start, in the order threads, objects, singletons, log. Without such a start
// it returns INVALID_STATE and changes nothing, so a second call does no harm.
int destroyVYNFramework() {
    Client& client = g_client;
    comLib::ScopedLock lock(client.get_init_lock());
    if (client.get_init_state() != IS_INITIALIZED) return INVALID_STATE;
    client.set_init_state(IS_UNINITIALIZING);
    Logger log("VYNFramework");

    stop_threads(log);
    release_objects(log);

    release_statistics();
    client.set_init_state(IS_NOTINITIALIZED);
    Compressor::release();
    VYNProtocolImp::release();
    // The router still points at StatusMgr, so it is cleared before that object is released.
    InboundRouter::install(nullptr);
    StatusMgr::release();
    // Comes last because the steps above still write to the log.
    log_shutdown();
    return SUCCESS;
}
