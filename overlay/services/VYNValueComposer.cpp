/*
 * Builds a JSON object member by member, prints it, and reads a few texts back out of it. The
 * setters all end in append, which adds behind what is there, so a repeated name leaves the
 * earlier member in front, where lookups find it. Nested composers write straight into objects
 * inside the parent's tree, so the parent's print shows their members without any merging step. A
 * pointer to a nested composer is valid until its member is removed or the parent is deleted.
 */
#include "services/VYNValueComposer.h"

#include <cJSON.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "ResultCode.h"

namespace VYNFramework {

// m_object is null when cJSON cannot allocate; append and nested test for that, and cJSON lookups
// in a null object find nothing.
VYNValueComposer::VYNValueComposer() : m_object(cJSON_CreateObject()), m_owns_object(true) {}

VYNValueComposer::VYNValueComposer(cJSON* object) : m_object(object), m_owns_object(false) {}

VYNValueComposer::~VYNValueComposer() {
    // Deleting the tree before the nested composers is fine because they do not own their objects:
    // their destructors delete further nested composers and leave m_object alone.
    if (m_owns_object) cJSON_Delete(m_object);
    for (auto& entry : m_nested) delete entry.second;
    m_nested.clear();
}

int VYNValueComposer::add(const char* name, int name_length, const char* value, int value_length) {
    if (name == nullptr || value == nullptr || name_length <= 0 || value_length <= 0) {
        return INVALID_PARAM;
    }
    return append(name, value) ? SUCCESS : FAIL;
}

int VYNValueComposer::remove(const char* name, int name_length) {
    if (name == nullptr || name_length <= 0) return INVALID_PARAM;
    cJSON* item = cJSON_GetObjectItem(m_object, name);
    if (item == nullptr) return SUCCESS;
    // A nested composer must not outlive the object it fills.
    for (auto it = m_nested.begin(); it != m_nested.end(); ++it) {
        // The match is by pointer because names would not do: cJSON's lookup ignores case while
        // the map's keys do not, and with duplicates the first member may be a plain string rather
        // than the nested object.
        if (it->second->m_object == item) {
            delete it->second;
            m_nested.erase(it);
            break;
        }
    }
    // The item must be detached before it is deleted, or the tree would keep a pointer to freed
    // memory. This also frees the JSON that the nested composer deleted above was filling.
    cJSON_Delete(cJSON_DetachItemViaPointer(m_object, item));
    return SUCCESS;
}

char* VYNValueComposer::print(char* buffer, int* size) {
    if (buffer == nullptr || size == nullptr || *size <= 0) return nullptr;
    char* text = cJSON_PrintUnformatted(m_object);
    if (text == nullptr) return nullptr;
    const size_t copied = std::min(static_cast<size_t>(*size), std::strlen(text));
    std::memcpy(buffer, text, copied);
    // The printed text comes from cJSON's own allocator, so it has to go back through cJSON_free.
    cJSON_free(text);
    *size = static_cast<int>(copied);
    return buffer;
}

ValueComposer* VYNValueComposer::nested(const char* name, int create) {
    if (name == nullptr || create == 0 || m_object == nullptr) return nullptr;
    // The map holds names made by this method and compares them exactly, so a plain member of the
    // same name does not block a nested one. Removing the nested member frees its name again.
    if (m_nested.count(name) != 0) return nullptr;
    cJSON* object = cJSON_CreateObject();
    if (object == nullptr) return nullptr;
    if (!cJSON_AddItemToObject(m_object, name, object)) {
        cJSON_Delete(object);
        return nullptr;
    }
    auto* composer = new (std::nothrow) VYNValueComposer(object);
    if (composer == nullptr) {
        // By now the object hangs in the tree and must be detached first; in the failure above it
        // was not yet attached, so a plain delete was enough.
        cJSON_Delete(cJSON_DetachItemViaPointer(m_object, object));
        return nullptr;
    }
    m_nested[name] = composer;
    return composer;
}

void VYNValueComposer::set_key(const char* text, int) {
    append("key", text);
}
void VYNValueComposer::set_type(const char* text, int) {
    append("type", text);
}
void VYNValueComposer::set_sub_type(const char* text, int) {
    append("sub_type", text);
}
void VYNValueComposer::set_service_type(const char* text, int) {
    append("service_type", text);
}
void VYNValueComposer::set_value(const char* text, int) {
    append("value", text);
}
void VYNValueComposer::set_domain(const char* text, int) {
    append("domain", text);
}
void VYNValueComposer::set_isp(const char* text, int) {
    append("isp", text);
}

void VYNValueComposer::set_owner(const char* text, int) {
    if (text == nullptr) return;
    cJSON* first = cJSON_GetObjectItem(m_object, "owner");
    // An appended owner would stand behind an empty first one and stay unseen, hence the two
    // branches. A first "owner" that is not a string, such as a nested object, counts as set and
    // is kept.
    if (first == nullptr) {
        append("owner", text);
    } else if (cJSON_IsString(first) && first->valuestring[0] == '\0') {
        // Filled in place: every reader sees the first "owner".
        cJSON_SetValuestring(first, text);
    }
}

void VYNValueComposer::set_expires(int32_t seconds) {
    append_number("expires", seconds);
}
void VYNValueComposer::set_service_load(int32_t load) {
    append_number("service_load", load);
}
void VYNValueComposer::set_outbound_bandwidth(int32_t bandwidth) {
    append_number("outbound_bandwidth", bandwidth);
}
void VYNValueComposer::set_cpu_usage(int32_t usage) {
    append_number("cpu_usage", usage);
}
void VYNValueComposer::set_mem_usage(int32_t usage) {
    append_number("mem_usage", usage);
}
void VYNValueComposer::set_disk_usage(int32_t usage) {
    append_number("disk_usage", usage);
}

void VYNValueComposer::set_from(const char* tt, int tt_length, const char* ht, int ht_length,
                                const char* ip, int ip_length, int32_t port) {
    if (tt == nullptr || ht == nullptr || tt_length == 0 || ht_length == 0) return;
    ValueComposer* from = nested("from", 1);
    if (from == nullptr) return;  // the first "from" stays
    char port_text[16];
    // snprintf returns the length without the zero, 4 for port 8000, which gives add the positive
    // length it demands. An ip of length 0 is refused by add, and "from" then has no "ip" member.
    const int port_length = std::snprintf(port_text, sizeof port_text, "%d", port);
    from->add("tt", 2, tt, tt_length);
    from->add("ht", 2, ht, ht_length);
    from->add("ip", 2, ip, ip_length);
    from->add("port", 4, port_text, port_length);
}

std::string VYNValueComposer::get_key() const {
    return text_of("key");
}
std::string VYNValueComposer::get_type() const {
    return text_of("type");
}
std::string VYNValueComposer::get_value() const {
    return text_of("value");
}
std::string VYNValueComposer::get_owner() const {
    return text_of("owner");
}

bool VYNValueComposer::append(const char* name, const char* text) {
    if (text == nullptr || m_object == nullptr) return false;
    cJSON* item = cJSON_CreateString(text);
    if (item == nullptr) return false;
    // The tree takes the item over when adding succeeds; until then it belongs to this method and
    // must be deleted here. cJSON copies both name and text, so the caller's buffers may go away
    // afterwards.
    if (!cJSON_AddItemToObject(m_object, name, item)) {
        cJSON_Delete(item);
        return false;
    }
    return true;
}

void VYNValueComposer::append_number(const char* name, int32_t value) {
    // The longest int32 text, "-2147483648", needs 11 characters and a zero, so 16 bytes are
    // enough.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    append(name, text);
}

std::string VYNValueComposer::text_of(const char* name) const {
    const cJSON* item = cJSON_GetObjectItem(m_object, name);
    return cJSON_IsString(item) ? std::string(item->valuestring) : std::string();
}

}  // namespace VYNFramework
