// VYNValueComposer: the value composer over one cJSON object.
//
// Every member value is a JSON string (numbers as their decimal text); members print in the
// order they were added, and lookups by name (case-insensitive, as cJSON's object lookup) see the
// first member of a name.
//
// Ownership: a composer made with `new` owns its JSON tree; a nested composer (from `nested`)
// fills an object inside its parent's tree and belongs to the parent, which deletes it with
// itself. Removing a member that a nested composer fills deletes that nested composer too.
// Not synchronised: one thread at a time.
#pragma once

#include <map>
#include <string>

#include "services/ValueComposer.h"

struct cJSON;

namespace VYNFramework {

class VYNValueComposer : public ValueComposer {
public:
    // An empty object that this composer owns.
    VYNValueComposer();
    ~VYNValueComposer() override;
    VYNValueComposer(const VYNValueComposer&) = delete;
    VYNValueComposer& operator=(const VYNValueComposer&) = delete;

    int add(const char* name, int name_length, const char* value, int value_length) override;
    int remove(const char* name, int name_length) override;
    char* print(char* buffer, int* size) override;
    ValueComposer* nested(const char* name, int create) override;

    void set_key(const char* text, int length) override;
    void set_type(const char* text, int length) override;
    void set_sub_type(const char* text, int length) override;
    void set_service_type(const char* text, int length) override;
    void set_owner(const char* text, int length) override;
    void set_expires(int32_t seconds) override;
    void set_from(const char* tt, int tt_length, const char* ht, int ht_length, const char* ip,
                  int ip_length, int32_t port) override;
    void set_value(const char* text, int length) override;
    void set_service_load(int32_t load) override;
    void set_outbound_bandwidth(int32_t bandwidth) override;
    void set_cpu_usage(int32_t usage) override;
    void set_mem_usage(int32_t usage) override;
    void set_disk_usage(int32_t usage) override;
    void set_domain(const char* text, int length) override;
    void set_isp(const char* text, int length) override;

    // Copies of the first "key", "type", "value" and "owner" texts; empty when absent or not a
    // text.
    std::string get_key() const;
    std::string get_type() const;
    std::string get_value() const;
    std::string get_owner() const;

private:
    // A nested composer filling `object`, which its parent's tree holds.
    explicit VYNValueComposer(cJSON* object);

    // Appends name = text; false when text is null or memory runs out.
    bool append(const char* name, const char* text);
    void append_number(const char* name, int32_t value);
    std::string text_of(const char* name) const;

    cJSON* m_object;                                    // owned when m_owns_object
    bool m_owns_object;                                 // false for a nested composer
    std::map<std::string, VYNValueComposer*> m_nested;  // owned; by member name
};

}  // namespace VYNFramework
