/*
 * Stores received resources as raw attribute bytes in one buffer and added ones as shared records,
 * with an index entry for each element. read() proves a value readable by decoding it into a
 * per-thread scratch record before keeping its bytes; at() and write() decode those bytes again
 * through read_received().
 */
#include "protocol/ResourceList.h"

#include "protocol/AttrDecoder.h"
#include "protocol/AttrEncoder.h"

namespace VYNFramework {
namespace {

constexpr size_t kAttrHeaderSize = 4;

// One record per thread to check received values in (whatever it held: a read's success does
// not depend on it) and to write received elements from.
resourceobject& scratch_record() {
    thread_local resourceobject record;
    return record;
}

}  // namespace

ResourceList::ResourceList(std::initializer_list<resourceobject> records) {
    for (const resourceobject& record : records) push_back(record);
}

ResourceList& ResourceList::operator=(std::initializer_list<resourceobject> records) {
    clear();
    for (const resourceobject& record : records) push_back(record);
    return *this;
}

resourceobject ResourceList::at(size_t index) const {
    // vector::at throws std::out_of_range for a bad index, so front() and back() on an empty list
    // throw too.
    const Entry& entry = m_entries.at(index);
    if (entry.record) return *entry.record;
    resourceobject record;
    read_received(entry.offset, record);
    return record;
}

void ResourceList::push_back(const resourceobject& record) {
    // A non-null record marks an added entry; its offset 0 is never used.
    m_entries.push_back(Entry{0, std::make_shared<const resourceobject>(record)});
}

void ResourceList::clear() {
    m_received.clear();
    m_entries.clear();
}

bool ResourceList::read(WireReader& r, const attr_header& h) {
    // Taken before read_value moves the cursor, because the raw bytes are copied from here
    // afterwards.
    const unsigned char* value = r.cursor();
    if (!read_value(r, h, scratch_record())) return false;
    // Reserves for this attribute and all that is left in the reader: a 100-byte value with 300
    // bytes after it reserves 404.
    if (m_received.empty()) m_received.reserve(kAttrHeaderSize + h.length + r.remaining());
    const auto offset = static_cast<uint32_t>(m_received.size());
    // Rebuilds the header as on the wire, length high byte first: 300 is stored as 1, 44.
    const unsigned char header[kAttrHeaderSize] = {
        h.type, static_cast<unsigned char>((h.flag1 ? 0x80 : 0) | (h.flag2 ? 0x40 : 0)),
        static_cast<unsigned char>(h.length >> 8), static_cast<unsigned char>(h.length)};
    m_received.insert(m_received.end(), header, header + kAttrHeaderSize);
    m_received.insert(m_received.end(), value, value + h.length);
    m_entries.push_back(Entry{offset, nullptr});
    return true;
}

void ResourceList::write(WireWriter& w, uint8_t type, size_t index) const {
    const Entry& entry = m_entries.at(index);
    if (entry.record) return write_attr(w, type, *entry.record);
    resourceobject& record = scratch_record();
    // The scratch record still holds whatever this thread decoded last.
    record.clear();
    read_received(entry.offset, record);
    write_attr(w, type, record);
}

void ResourceList::read_received(uint32_t offset, resourceobject& record) const {
    // The bytes were read once already: this read succeeds.
    WireReader r(m_received.data() + offset, m_received.size() - offset);
    attr_header h;
    read_attr_header(r, h);
    read_value(r, h, record);
}

}  // namespace VYNFramework
