/*
 * Lets a caller start a socket read and hear of its end through a callback. pj_ioqueue_recvfrom
 * only notes the read in the key; pj_ioqueue_poll waits for the sockets with a noted read,
 * receives into the caller's buffer and then runs the callbacks. The queue lock guards the key
 * list and the noted reads, and is free during the wait and the callbacks, so a callback may call
 * back into the queue. Sends go straight to the socket.
 */
#include "pj/ioqueue.h"

#include <poll.h>

#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "pj/pool.h"
#include "pj/status.h"

struct pj_ioqueue_key_t {
    pj_ioqueue_t* ioq;
    pj_sock_t sock;
    void* user_data;
    pj_ioqueue_callback cb;
    bool registered = true;
    // The read in flight, if any.
    pj_ioqueue_op_key_t* read_op = nullptr;
    // These point into the caller's memory, which must last until the read completes or the key is
    // unregistered.
    void* read_buf = nullptr;
    pj_ssize_t read_len = 0;
    void* read_addr = nullptr;
    int* read_addrlen = nullptr;
};

struct pj_ioqueue_t {
    std::mutex lock;
    pj_size_t max_fd;
    std::vector<std::shared_ptr<pj_ioqueue_key_t>> keys;
};

pj_status_t pj_ioqueue_create(pj_pool_t* pool, pj_size_t max_fd, pj_ioqueue_t** out) {
    if (pool == nullptr || out == nullptr || max_fd == 0) return PJ_EINVAL;
    void* mem = pj_pool_alloc(pool, sizeof(pj_ioqueue_t));
    if (mem == nullptr) return PJ_ENOMEM;
    // The pool only gives raw memory, so the object is constructed in place and pj_ioqueue_destroy
    // calls its destructor by hand.
    auto* ioq = new (mem) pj_ioqueue_t{};
    ioq->max_fd = max_fd;
    *out = ioq;
    return PJ_SUCCESS;
}

pj_status_t pj_ioqueue_destroy(pj_ioqueue_t* ioq) {
    if (ioq == nullptr) return PJ_EINVAL;
    {
        std::lock_guard<std::mutex> guard(ioq->lock);
        for (auto& key : ioq->keys) {
            key->registered = false;
            pj_sock_close(key->sock);
        }
        ioq->keys.clear();
    }
    // The guard's scope has ended by now, as a locked mutex must not be destroyed.
    ioq->~pj_ioqueue_t();
    return PJ_SUCCESS;
}

pj_status_t pj_ioqueue_register_sock(pj_pool_t* /*pool*/, pj_ioqueue_t* ioq, pj_sock_t sock,
                                     void* user_data, const pj_ioqueue_callback* cb,
                                     pj_ioqueue_key_t** out) {
    if (ioq == nullptr || sock < 0 || cb == nullptr || out == nullptr) return PJ_EINVAL;
    std::lock_guard<std::mutex> guard(ioq->lock);
    // max_fd limits the number of keys, not the value of a descriptor.
    if (ioq->keys.size() >= ioq->max_fd) return PJ_ETOOMANY;
    auto key = std::make_shared<pj_ioqueue_key_t>();
    key->ioq = ioq;
    key->sock = sock;
    key->user_data = user_data;
    key->cb = *cb;
    ioq->keys.push_back(key);
    *out = key.get();
    return PJ_SUCCESS;
}

pj_status_t pj_ioqueue_unregister(pj_ioqueue_key_t* key) {
    if (key == nullptr) return PJ_EINVAL;
    pj_ioqueue_t* ioq = key->ioq;
    std::lock_guard<std::mutex> guard(ioq->lock);
    for (auto it = ioq->keys.begin(); it != ioq->keys.end(); ++it) {
        if (it->get() == key) {
            key->registered = false;
            key->read_op = nullptr;
            pj_sock_close(key->sock);
            ioq->keys.erase(it);  // a poll in progress may still hold the key
            return PJ_SUCCESS;
        }
    }
    return PJ_ENOTFOUND;
}

void* pj_ioqueue_get_user_data(pj_ioqueue_key_t* key) {
    return key ? key->user_data : nullptr;
}

void pj_ioqueue_op_key_init(pj_ioqueue_op_key_t* op, pj_size_t /*size*/) {
    op->user_data = nullptr;
}

pj_status_t pj_ioqueue_recvfrom(pj_ioqueue_key_t* key, pj_ioqueue_op_key_t* op, void* buf,
                                pj_ssize_t* len, unsigned /*flags*/, void* addr, int* addrlen) {
    if (key == nullptr || op == nullptr || buf == nullptr || len == nullptr || *len <= 0)
        return PJ_EINVAL;
    std::lock_guard<std::mutex> guard(key->ioq->lock);
    if (!key->registered) return PJ_EINVALIDOP;
    // One read per key: a second is refused until poll has cleared read_op.
    if (key->read_op != nullptr) return PJ_EBUSY;
    key->read_op = op;
    key->read_buf = buf;
    key->read_len = *len;
    key->read_addr = addr;
    key->read_addrlen = addrlen;
    return PJ_EPENDING;
}

pj_status_t pj_ioqueue_sendto(pj_ioqueue_key_t* key, pj_ioqueue_op_key_t* /*op*/, const void* data,
                              pj_ssize_t* len, unsigned flags, const void* to, int tolen) {
    if (key == nullptr) return PJ_EINVAL;
    return pj_sock_sendto(key->sock, data, len, flags, to, tolen);
}

int pj_ioqueue_poll(pj_ioqueue_t* ioq, const pj_time_val* timeout) {
    if (ioq == nullptr) return -PJ_EINVAL;
    // These copies keep a key alive when it is unregistered during the wait; registered then tells
    // that its socket is closed.
    std::vector<std::shared_ptr<pj_ioqueue_key_t>> waiting;
    std::vector<pollfd> fds;
    {
        std::lock_guard<std::mutex> guard(ioq->lock);
        for (auto& key : ioq->keys) {
            if (key->read_op == nullptr) continue;
            waiting.push_back(key);
            fds.push_back(pollfd{key->sock, POLLIN, 0});
        }
    }
    // Two seconds and 500 ms give 2500; a null timeout gives -1, which waits without end.
    int msec = timeout ? static_cast<int>(timeout->sec * 1000 + timeout->msec) : -1;
    int ready = ::poll(fds.data(), fds.size(), msec);
    if (ready <= 0) return ready < 0 ? -pj_get_netos_error() : 0;

    struct Done {
        std::shared_ptr<pj_ioqueue_key_t> key;
        pj_ioqueue_op_key_t* op;
        pj_ssize_t bytes;
    };
    std::vector<Done> done;
    {
        std::lock_guard<std::mutex> guard(ioq->lock);
        for (size_t i = 0; i < fds.size(); ++i) {
            auto& key = waiting[i];
            // An unregister may have dropped the read since the wait began. Errors set revents
            // too, so the receive below reports them.
            if (fds[i].revents == 0 || !key->registered || key->read_op == nullptr) continue;
            pj_ssize_t len = key->read_len;
            pj_status_t status = pj_sock_recvfrom(key->sock, key->read_buf, &len, 0, key->read_addr,
                                                  key->read_addrlen);
            // bytes carries the length or the negated status. read_op is cleared before the
            // callback runs, so that callback can start the next read at once.
            done.push_back(Done{key, key->read_op, status == PJ_SUCCESS ? len : -status});
            key->read_op = nullptr;
        }
    }
    for (Done& d : done) {
        // An earlier callback in this loop may have unregistered this key; its callback is then
        // skipped, though the read still counts in the result.
        if (d.key->cb.on_read_complete != nullptr && d.key->registered)
            d.key->cb.on_read_complete(d.key.get(), d.op, d.bytes);
    }
    return static_cast<int>(done.size());
}
