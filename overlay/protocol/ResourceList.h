// The resource objects (attribute 13) of a message, in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

#include "protocol/ResourceObject.h"

namespace VYNFramework {

class WireReader;
class WireWriter;

// A received resource object is kept as its attribute's bytes (all of a message's in one
// buffer) and read into a record each time it is asked for, so a decode allocates the buffer and
// the index, not a fixed-capacity record per resource. A record added with push_back is kept as
// given. Elements are handed out as copies: to change one, build a new list. Copies of the list
// share the records added to it (they are never changed). Used by one thread at a time.
class ResourceList {
public:
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = resourceobject;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = resourceobject;

        const_iterator() = default;
        resourceobject operator*() const { return m_list->at(m_index); }
        const_iterator& operator++() {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++m_index;
            return before;
        }
        bool operator==(const const_iterator& other) const { return m_index == other.m_index; }
        bool operator!=(const const_iterator& other) const { return m_index != other.m_index; }

    private:
        friend class ResourceList;
        const_iterator(const ResourceList* list, size_t index) : m_list(list), m_index(index) {}
        const ResourceList* m_list = nullptr;
        size_t m_index = 0;
    };

    ResourceList() = default;
    ResourceList(std::initializer_list<resourceobject> records);
    ResourceList& operator=(std::initializer_list<resourceobject> records);

    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    // The record at `index` (< size()).
    resourceobject at(size_t index) const;
    resourceobject front() const { return at(0); }
    resourceobject back() const { return at(size() - 1); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

    void push_back(const resourceobject& record);
    // Empties the list (the buffers keep their room for the next decode).
    void clear();

    // Reads the value of header h from r as a resource object and appends it; false when it is
    // malformed (see read_value in AttrDecoder.h), with r then in an unspecified place.
    bool read(WireReader& r, const attr_header& h);
    // Writes the element at `index` as an attribute of `type` (see write_attr in AttrEncoder.h).
    void write(WireWriter& w, uint8_t type, size_t index) const;

private:
    struct Entry {
        uint32_t offset = 0;                           // of its attribute in m_received
        std::shared_ptr<const resourceobject> record;  // or the record as added
    };
    // Reads the received attribute at `offset` into `record`.
    void read_received(uint32_t offset, resourceobject& record) const;

    std::vector<unsigned char> m_received;  // attributes as received: header, then value
    std::vector<Entry> m_entries;
};

}  // namespace VYNFramework
