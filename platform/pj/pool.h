// Memory pools. A pool hands out memory from blocks it owns and frees everything at once when it is
// released; nothing is freed one by one. Pools come from a factory; the caching factory releases
// the pools still alive when it is destroyed. A pool is not thread-safe: its owner serialises use.
#pragma once

#include "pj/types.h"

struct pj_pool_t;
struct pj_pool_factory;

// The caching pool factory. Its members are private to the layer.
struct pj_caching_pool {
    pj_pool_factory* factory;
};

void pj_caching_pool_init(pj_caching_pool* cp, pj_size_t max_capacity);
void pj_caching_pool_destroy(pj_caching_pool* cp);

// A pool named `name` ("%p" in the name is replaced by the pool's address), first block of
// `initial` bytes, later blocks of at least `increment` bytes (0: the pool never grows).
// Returns null when the factory is missing or memory runs out.
pj_pool_t* pj_pool_create(pj_pool_factory* pf, const char* name, pj_size_t initial,
                          pj_size_t increment);
void pj_pool_release(pj_pool_t* pool);

// 8-byte aligned memory from the pool, or null when it cannot grow.
void* pj_pool_alloc(pj_pool_t* pool, pj_size_t size);
void* pj_pool_zalloc(pj_pool_t* pool, pj_size_t size);
void* pj_pool_calloc(pj_pool_t* pool, pj_size_t count, pj_size_t elem);

const char* pj_pool_getobjname(const pj_pool_t* pool);
pj_size_t pj_pool_get_used_size(const pj_pool_t* pool);
pj_size_t pj_pool_get_capacity(const pj_pool_t* pool);

// Live pools of a factory (for tests and leak checks).
pj_size_t pj_pool_factory_count(const pj_pool_factory* pf);

template <typename T>
T* pj_pool_zalloc_t(pj_pool_t* pool) {
    return static_cast<T*>(pj_pool_zalloc(pool, sizeof(T)));
}
