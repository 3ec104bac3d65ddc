// The I/O queue: sockets registered with it get their reads completed by pj_ioqueue_poll, which
// waits with poll(2). A read never completes at once: pj_ioqueue_recvfrom always answers
// PJ_EPENDING and the data arrives through on_read_complete on the polling thread. Sends go out at
// once. Callbacks run outside the queue's lock.
#pragma once

#include "pj/sock.h"
#include "pj/types.h"

struct pj_pool_t;
struct pj_ioqueue_t;
struct pj_ioqueue_key_t;

struct pj_ioqueue_op_key_t {
    void* user_data;
};

struct pj_ioqueue_callback {
    // bytes_read > 0: data; <= 0: minus the status of the failed receive.
    void (*on_read_complete)(pj_ioqueue_key_t* key, pj_ioqueue_op_key_t* op, pj_ssize_t bytes);
    void (*on_write_complete)(pj_ioqueue_key_t* key, pj_ioqueue_op_key_t* op, pj_ssize_t bytes);
};

pj_status_t pj_ioqueue_create(pj_pool_t* pool, pj_size_t max_fd, pj_ioqueue_t** out);
// Unregisters (and closes) every socket still registered.
pj_status_t pj_ioqueue_destroy(pj_ioqueue_t* ioq);
pj_status_t pj_ioqueue_register_sock(pj_pool_t* pool, pj_ioqueue_t* ioq, pj_sock_t sock,
                                     void* user_data, const pj_ioqueue_callback* cb,
                                     pj_ioqueue_key_t** out);
// Closes the socket; a read in flight is not completed. The key is invalid afterwards.
pj_status_t pj_ioqueue_unregister(pj_ioqueue_key_t* key);
void* pj_ioqueue_get_user_data(pj_ioqueue_key_t* key);
void pj_ioqueue_op_key_init(pj_ioqueue_op_key_t* op, pj_size_t size);

// Starts a read into buf (room *len); the source goes to addr/addrlen. PJ_EPENDING, or PJ_EBUSY
// while a read of this key is in flight.
pj_status_t pj_ioqueue_recvfrom(pj_ioqueue_key_t* key, pj_ioqueue_op_key_t* op, void* buf,
                                pj_ssize_t* len, unsigned flags, void* addr, int* addrlen);
pj_status_t pj_ioqueue_sendto(pj_ioqueue_key_t* key, pj_ioqueue_op_key_t* op, const void* data,
                              pj_ssize_t* len, unsigned flags, const void* to, int tolen);
// Waits up to `timeout` for reads and completes them; returns the number completed.
int pj_ioqueue_poll(pj_ioqueue_t* ioq, const pj_time_val* timeout);
