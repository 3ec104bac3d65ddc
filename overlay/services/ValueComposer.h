// VYNFramework::ValueComposer: builds the JSON text of one published value, member by member.
//
// The interface the library hands to its callers; VYNValueComposer is the implementation. The
// order of the operations below is the order of the table that callers call through; keep it.
#pragma once

#include <cstdint>

namespace VYNFramework {

class ValueComposer {
public:
    // Deletes the composer, its JSON tree (when it owns it) and its nested composers.
    virtual ~ValueComposer() {}

    // Appends the member name = value (a JSON string). INVALID_PARAM when a text is null or a
    // length is not above 0; the texts are taken up to their NUL, the lengths only checked.
    virtual int add(const char* name, int name_length, const char* value, int value_length) = 0;
    // Deletes the first member of that name, if any (0). INVALID_PARAM for a null name or a length
    // not above 0.
    virtual int remove(const char* name, int name_length) = 0;
    // Prints the members as compact JSON into `buffer`: min(*size, text length) bytes, no NUL;
    // *size becomes the number of bytes copied. Returns `buffer`, or null for a null buffer or
    // size, a size not above 0 or a failed print.
    virtual char* print(char* buffer, int* size) = 0;
    // Appends an empty object member `name` and returns the composer that fills it (owned by
    // this composer). Null for a null name, a zero `create`, or when this composer already made
    // one of that name.
    virtual ValueComposer* nested(const char* name, int create) = 0;

    // Member setters: each appends its member; a later one of the same name does not replace an
    // earlier one (readers see the first). Text lengths are ignored; a null text adds nothing.
    virtual void set_key(const char* text, int length) = 0;
    virtual void set_type(const char* text, int length) = 0;
    virtual void set_sub_type(const char* text, int length) = 0;
    virtual void set_service_type(const char* text, int length) = 0;
    // Sets "owner" only when there is none yet or the first one is empty.
    virtual void set_owner(const char* text, int length) = 0;
    virtual void set_expires(int32_t seconds) = 0;
    // The nested "from" object with "tt", "ht", "ip" and "port"; nothing unless tt and ht are
    // given with non-zero lengths, and nothing when "from" was made before.
    virtual void set_from(const char* tt, int tt_length, const char* ht, int ht_length,
                          const char* ip, int ip_length, int32_t port) = 0;
    virtual void set_value(const char* text, int length) = 0;
    virtual void set_service_load(int32_t load) = 0;
    virtual void set_outbound_bandwidth(int32_t bandwidth) = 0;
    virtual void set_cpu_usage(int32_t usage) = 0;
    virtual void set_mem_usage(int32_t usage) = 0;
    virtual void set_disk_usage(int32_t usage) = 0;
    virtual void set_domain(const char* text, int length) = 0;
    virtual void set_isp(const char* text, int length) = 0;
};

}  // namespace VYNFramework
