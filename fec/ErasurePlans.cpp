/*
 * Caches solved loss patterns in a fixed ring of entries, so that decoding a repeated pattern
 * skips the matrix work. Find looks a pattern up by exact comparison; after a miss, Replace claims
 * the next slot in turn, writes the key and leaves the plans to be prepared. Both move m_last,
 * which decides where the next search starts.
 */
#include "ErasurePlans.h"

#include <algorithm>
#include <new>

namespace fennor {

std::unique_ptr<ErasurePlans> ErasurePlans::Create(int dataCount, int parityCount) {
    std::unique_ptr<ErasurePlans> plans(new (std::nothrow) ErasurePlans);
    if (!plans) return nullptr;
    plans->m_entries.reset(new (std::nothrow) ErasurePlan[kEntries]);
    if (!plans->m_entries) return nullptr;
    for (int e = 0; e < kEntries; ++e) {
        ErasurePlan& entry = plans->m_entries[e];
        // At most parityCount lost rows over dataCount sources; the spare rows check dataCount.
        if (!entry.solve.Reserve(dataCount, parityCount) ||
            !entry.check.Reserve(dataCount, parityCount)) {
            // The entries reserved so far are freed with plans, so a half-reserved cache never
            // gets out.
            return nullptr;
        }
    }
    return plans;
}

namespace {
bool SameRows(const int* a, const int* b, int count) {
    for (int i = 0; i < count; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}
}  // namespace

ErasurePlan* ErasurePlans::Find(int dataCount, const int* lost, int lostCount, const int* received,
                                int receivedCount) {
    // The entry used last first: a stream tends to repeat its pattern.
    for (int step = 0; step < kEntries; ++step) {
        // With m_last at 2 the order is 2, 3, 0, 1.
        const int e = (m_last + step) % kEntries;
        ErasurePlan& entry = m_entries[e];
        // The counts are compared first because the arrays are uninitialised beyond them; a fresh
        // entry's dataCount of -1 fits no real block.
        if (entry.dataCount == dataCount && entry.lostCount == lostCount &&
            entry.receivedCount == receivedCount && SameRows(lost, entry.lost, lostCount) &&
            SameRows(received, entry.received, receivedCount)) {
            m_last = e;
            return &entry;
        }
    }
    return nullptr;
}

ErasurePlan& ErasurePlans::Replace(int dataCount, const int* lost, int lostCount,
                                   const int* received, int receivedCount) {
    m_last = m_next;
    ErasurePlan& entry = m_entries[m_next];
    m_next = (m_next + 1) % kEntries;
    entry.dataCount = dataCount;
    entry.lostCount = lostCount;
    entry.receivedCount = receivedCount;
    std::copy(lost, lost + lostCount, entry.lost);
    std::copy(received, received + receivedCount, entry.received);
    // Find matches this entry from now on, while solve and check still hold the former pattern;
    // solvable must stay false until they are prepared.
    entry.solvable = false;
    return entry;
}

}  // namespace fennor
