/*
 * Serves memory by moving a used mark through malloc'd blocks. pj_pool_alloc looks at the newest
 * block alone and adds another when the request does not fit; pj_pool_release frees the blocks and
 * then the pool. A factory keeps its live pools in a list whose mutex covers linking, unlinking
 * and counting, but not allocation. The factory must outlive its pools, since a release goes back
 * to it.
 */
#include "pj/pool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "pj/list.h"
#include "pj/objname.h"

namespace {

constexpr pj_size_t kAlign = 8;

// Rounds up to a multiple of kAlign, which must be a power of two: 13 gives 20 & ~7 = 16.
pj_size_t align_up(pj_size_t n) {
    return (n + kAlign - 1) & ~(kAlign - 1);
}

struct Block {
    Block* next;
    pj_size_t size;  // usable bytes after the header
    pj_size_t used;
    unsigned char* data() {
        return reinterpret_cast<unsigned char*>(this) + align_up(sizeof(Block));
    }
};

Block* new_block(pj_size_t size) {
    auto* b = static_cast<Block*>(std::malloc(align_up(sizeof(Block)) + size));
    if (b == nullptr) return nullptr;
    b->next = nullptr;
    b->size = size;
    b->used = 0;
    return b;
}

}  // namespace

struct pj_pool_t {
    PJ_DECL_LIST_MEMBER(pj_pool_t);
    char obj_name[32];
    pj_pool_factory* factory;
    pj_size_t increment;
    Block* blocks;  // newest first
};

struct pj_pool_factory {
    std::mutex lock;
    pj_pool_t live;  // list head of live pools
    pj_size_t count = 0;
};

void pj_caching_pool_init(pj_caching_pool* cp, pj_size_t /*max_capacity*/) {
    cp->factory = new pj_pool_factory();
    pj_list_init(&cp->factory->live);
}

// Each release unlinks its pool, which moves the loop on. The list is read here without the lock,
// so no other thread may still use the factory.
void pj_caching_pool_destroy(pj_caching_pool* cp) {
    if (cp == nullptr || cp->factory == nullptr) return;
    while (!pj_list_empty(&cp->factory->live)) pj_pool_release(cp->factory->live.next);
    delete cp->factory;
    cp->factory = nullptr;
}

pj_pool_t* pj_pool_create(pj_pool_factory* pf, const char* name, pj_size_t initial,
                          pj_size_t increment) {
    if (pf == nullptr) return nullptr;
    auto* pool = static_cast<pj_pool_t*>(std::calloc(1, sizeof(pj_pool_t)));
    if (pool == nullptr) return nullptr;
    pool->factory = pf;
    pool->increment = increment;
    pj_detail::format_objname(pool->obj_name, sizeof pool->obj_name, name ? name : "pool%p", pool);
    if (initial > 0) {
        pool->blocks = new_block(align_up(initial));
        if (pool->blocks == nullptr) {
            std::free(pool);
            return nullptr;
        }
    }
    std::lock_guard<std::mutex> guard(pf->lock);
    pj_list_push_back(&pf->live, pool);
    ++pf->count;
    return pool;
}

void pj_pool_release(pj_pool_t* pool) {
    if (pool == nullptr) return;
    {
        std::lock_guard<std::mutex> guard(pool->factory->lock);
        pj_list_erase(pool);
        --pool->factory->count;
    }
    for (Block* b = pool->blocks; b != nullptr;) {
        Block* next = b->next;
        std::free(b);
        b = next;
    }
    std::free(pool);
}

void* pj_pool_alloc(pj_pool_t* pool, pj_size_t size) {
    // The limit keeps rounding size up, and adding the block header to it, from wrapping round.
    if (pool == nullptr || size > (static_cast<pj_size_t>(-1) >> 2)) return nullptr;
    // A request for 0 bytes still takes 8, so its pointer is not shared with the next one.
    size = align_up(size == 0 ? 1 : size);
    Block* b = pool->blocks;
    if (b == nullptr || b->size - b->used < size) {
        // With increment 0 a pool may take a block here only while it has none.
        if (pool->increment == 0 && b != nullptr) return nullptr;
        // With increment 1000 and 96 bytes left, a request for 200 opens a block of 1000, and the
        // 96 are never handed out.
        pj_size_t want = pool->increment > size ? pool->increment : size;
        Block* fresh = new_block(align_up(want));
        if (fresh == nullptr) return nullptr;
        fresh->next = pool->blocks;
        pool->blocks = fresh;
        b = fresh;
    }
    void* p = b->data() + b->used;
    b->used += size;
    return p;
}

void* pj_pool_zalloc(pj_pool_t* pool, pj_size_t size) {
    void* p = pj_pool_alloc(pool, size);
    if (p != nullptr) std::memset(p, 0, size);
    return p;
}

void* pj_pool_calloc(pj_pool_t* pool, pj_size_t count, pj_size_t elem) {
    // Without this a wrapped product would give less memory than the caller asked for.
    if (elem != 0 && count > static_cast<pj_size_t>(-1) / elem) return nullptr;
    return pj_pool_zalloc(pool, count * elem);
}

const char* pj_pool_getobjname(const pj_pool_t* pool) {
    return pool ? pool->obj_name : "";
}

pj_size_t pj_pool_get_used_size(const pj_pool_t* pool) {
    pj_size_t n = 0;
    // Sizes count as rounded: a 5-byte request adds 8.
    for (Block* b = pool->blocks; b != nullptr; b = b->next) n += b->used;
    return n;
}

pj_size_t pj_pool_get_capacity(const pj_pool_t* pool) {
    pj_size_t n = 0;
    for (Block* b = pool->blocks; b != nullptr; b = b->next) n += b->size;
    return n;
}

pj_size_t pj_pool_factory_count(const pj_pool_factory* pf) {
    std::lock_guard<std::mutex> guard(const_cast<pj_pool_factory*>(pf)->lock);
    return pf->count;
}
