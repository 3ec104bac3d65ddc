/*
 * Copies length-counted text into pool memory and orders two texts through one shared comparison
 * loop. The variants taking a plain C string wrap it with pj_cstr and pass it on. A null text
 * pointer compares like an empty text, but copying keeps the two apart.
 */
#include "pj/string.h"

#include <algorithm>
#include <cctype>

#include "pj/pool.h"

pj_str_t* pj_strdup(pj_pool_t* pool, pj_str_t* dst, const pj_str_t* src) {
    if (!pj_str_present(src)) {
        dst->ptr = nullptr;
        dst->slen = 0;
        return dst;
    }
    pj_ssize_t len = src->slen < 0 ? 0 : src->slen;
    // The extra byte holds the terminator and is not counted in slen. If the pool has no room, dst
    // becomes a missing text, so callers detect failure by its null ptr.
    auto* copy = static_cast<char*>(pj_pool_alloc(pool, static_cast<pj_size_t>(len) + 1));
    if (copy == nullptr) {
        dst->ptr = nullptr;
        dst->slen = 0;
        return dst;
    }
    if (len > 0) std::memcpy(copy, src->ptr, static_cast<pj_size_t>(len));
    copy[len] = '\0';
    dst->ptr = copy;
    dst->slen = len;
    return dst;
}

pj_str_t* pj_strdup2(pj_pool_t* pool, pj_str_t* dst, const char* src) {
    pj_str_t s = pj_cstr(src);
    return pj_strdup(pool, dst, &s);
}

namespace {

// Bytes are compared as unsigned, which puts values above 127 after ASCII and gives tolower a
// valid argument. "example" against "example.org" agrees for 7 bytes, then 7 < 11 gives -1.
template <typename Cmp>
int compare(const pj_str_t* a, const pj_str_t* b, Cmp cmp) {
    pj_ssize_t la = a->ptr ? a->slen : 0, lb = b->ptr ? b->slen : 0;
    pj_ssize_t n = std::min(la, lb);
    for (pj_ssize_t i = 0; i < n; ++i) {
        int d =
            cmp(static_cast<unsigned char>(a->ptr[i])) - cmp(static_cast<unsigned char>(b->ptr[i]));
        if (d != 0) return d < 0 ? -1 : 1;
    }
    return la == lb ? 0 : (la < lb ? -1 : 1);
}

int same(int c) {
    return c;
}
int lower(int c) {
    return std::tolower(c);
}

}  // namespace

int pj_strcmp(const pj_str_t* a, const pj_str_t* b) {
    return compare(a, b, same);
}
int pj_stricmp(const pj_str_t* a, const pj_str_t* b) {
    return compare(a, b, lower);
}

int pj_strcmp2(const pj_str_t* a, const char* b) {
    pj_str_t s = pj_cstr(b);
    return pj_strcmp(a, &s);
}

int pj_stricmp2(const pj_str_t* a, const char* b) {
    pj_str_t s = pj_cstr(b);
    return pj_stricmp(a, &s);
}
