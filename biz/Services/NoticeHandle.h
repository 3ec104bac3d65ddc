// NoticeHandle: a shared cell holding the posting reference of one Notice. Copies share the cell;
// the last copy dropped releases that reference.
#pragma once

#include <memory>

#include "biz/include/Notice.h"

class NoticeHandle {
public:
    NoticeHandle() = default;
    // Takes over the caller's reference.
    explicit NoticeHandle(Notice* notice) : m_cell(notice, [](Notice* n) { n->Release(); }) {}

    Notice* Get() const { return m_cell.get(); }
    void Reset() { m_cell.reset(); }

private:
    std::shared_ptr<Notice> m_cell;
};
