/*
 * Detects the NAT type as a blocking call on top of an asynchronous engine. client_detect_nat
 * starts a worker that polls the client's timer heap and I/O queue, starts the detection and
 * sleeps until the result callback has stored a status. Two atomics carry the hand-over:
 * detect_done stops the worker, and detect_status releases the waiting caller.
 */
#include <cstdio>
#include <mutex>

#include "nat/p2p/pjnath/nat_detect.h"
#include "nat/p2p/pjnath/nat_errno.h"
#include "nat/p2p/stun/nat_client.h"
#include "nat/p2p/stun/pellam_clock.h"
#include "nat/p2p/stun/pellam_thread.h"
#include "pj/ioqueue.h"
#include "pj/log.h"
#include "pj/os.h"
#include "pj/status.h"
#include "pj/timer.h"

namespace {

constexpr const char* kDetectSender = "pjnath_client";
// The caller checks for a result at this interval, so one that arrives 30 ms after a check is
// noticed about 70 ms later.
constexpr unsigned kDetectWaitMsec = 100;
constexpr unsigned kWorkerPollMsec = 50;

// One detection at a time in the process; a second caller waits for the running one.
std::mutex g_detection;

int nat_worker_thread(void* arg) {
    auto* client = static_cast<nat_client*>(arg);
    while (!client->detect_done.load()) {
        pj_timer_heap_poll(client->timer_heap, nullptr);
        pj_time_val wait = pj_time_val_from_msec(pellam::clock().wait_ms(kWorkerPollMsec));
        // The wait is bounded, so the loop gets back to detect_done and to due timers even when no
        // packet arrives.
        pj_ioqueue_poll(client->ioqueue, &wait);
    }
    pj_timer_heap_poll(client->timer_heap, nullptr);  // the detection ends itself on this poll
    return 0;
}

void client_on_nat_detect(void* user_data, const nat_detect_result* result) {
    auto* client = static_cast<nat_client*>(user_data);
    {
        std::lock_guard<std::mutex> guard(pellam::address_lock());
        client->mapped_addr = result->mapped_addr;
    }
    client->nat_type.store(result->nat_type);
    if (result->status != PJ_SUCCESS)
        PJ_LOG(2, kDetectSender, "Error detecting NAT type: %s", result->status_text);
    else
        PJ_LOG(3, kDetectSender, "NAT successfully detected as %s", result->nat_type_name);
    // Stored after the mapped address and the type, because the waiting caller goes on as soon as
    // the status is no longer PJ_EPENDING and may read both at once.
    client->detect_status.store(result->status);
    client->detect_done.store(true);
}

}  // namespace

pj_status_t client_detect_nat(nat_client* client) {
    pellam_register_this_thread();
    if (client->sess == nullptr) return PJ_EINVALIDOP;
    std::lock_guard<std::mutex> one_at_a_time(g_detection);
    pj_pool_t* pool = pj_pool_create(client->cp.factory, "natthr%p", 512, 512);
    if (pool == nullptr) return PJ_ENOMEM;
    // Both are reset before the worker starts: a detect_done left true would end its loop at once,
    // and PJ_EPENDING is the value the wait below watches for.
    client->detect_done.store(false);
    client->detect_status.store(PJ_EPENDING);
    pj_thread_t* thread = nullptr;
    pj_status_t status =
        pj_thread_create(pool, "stun", &nat_worker_thread, client, 0, 0, &thread);
    if (status != PJ_SUCCESS) {
        pj_pool_release(pool);
        return status;
    }
    status = stun_detect_nat_type(&client->server_addr, &client->stun_cfg, client,
                                  &client_on_nat_detect);
    // A detection that did not start delivers no result, so the worker is told to stop from here.
    if (status != PJ_SUCCESS) {
        client->detect_done.store(true);
        pj_thread_destroy(thread);
        pj_pool_release(pool);
        client->detect_done.store(false);
        return status;
    }
    while (client->detect_status.load() == PJ_EPENDING) pellam::clock().sleep_ms(kDetectWaitMsec);
    pj_thread_destroy(thread);
    pj_pool_release(pool);
    client->detect_done.store(false);
    return client->detect_status.load();
}
