// Helpers of the length-counted text pj_str_t.
#pragma once

#include <cstring>

#include "pj/types.h"

struct pj_pool_t;

inline pj_str_t pj_str(char* text) {
    return pj_str_t{text, text ? static_cast<pj_ssize_t>(std::strlen(text)) : 0};
}
// A view of a constant text; the engine never writes through it.
inline pj_str_t pj_cstr(const char* text) {
    return pj_str(const_cast<char*>(text));
}
inline pj_str_t* pj_strset(pj_str_t* s, char* ptr, pj_size_t len) {
    s->ptr = ptr;
    s->slen = static_cast<pj_ssize_t>(len);
    return s;
}
inline pj_bool_t pj_str_present(const pj_str_t* s) {
    return s != nullptr && s->ptr != nullptr;
}

// Copies src into the pool; the copy is always present (non-null) and zero-terminated, also
// when src is empty. A missing src gives a missing copy.
pj_str_t* pj_strdup(pj_pool_t* pool, pj_str_t* dst, const pj_str_t* src);
pj_str_t* pj_strdup2(pj_pool_t* pool, pj_str_t* dst, const char* src);

// Byte-wise and case-insensitive (ASCII) comparisons; a shorter prefix orders first.
int pj_strcmp(const pj_str_t* a, const pj_str_t* b);
int pj_strcmp2(const pj_str_t* a, const char* b);
int pj_stricmp(const pj_str_t* a, const pj_str_t* b);
int pj_stricmp2(const pj_str_t* a, const char* b);
