// The table of module levels shared by every process of the user: 32 slots of 20 bytes in POSIX
// shared memory (mode 0600, one table per user), so that a level set in one process applies to
// the module wherever it runs.
//
// Entering modules and looking up names are serialised by an advisory lock on the shared-memory
// object (flock, released by the kernel when a process dies) plus a mutex for the threads of this
// process; a level is one aligned 32-bit value read and written atomically without a lock.
//
// Module names longer than a slot keep their last 15 bytes, everywhere (seeds, Register, Find,
// SetLevel), so a full path still enters, finds and sets one slot.
//
// Any thread may call. A slot pointer stays valid as long as the object lives.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace dovlog {

struct LogLevelSlot {
    int32_t nLevel;
    char szName[16];  // zero-terminated; empty marks a free slot
};
static_assert(sizeof(LogLevelSlot) == 20);

constexpr int kLevelSlotCount = 32;
constexpr size_t kLevelTableSize = kLevelSlotCount * sizeof(LogLevelSlot);
static_assert(kLevelTableSize == 640);

class CdovLogShareMem {
public:
    // The name of this user's table ("/_dovLog_ShareMemSection.com.halvenor.u<uid>").
    static std::string DefaultName();
    // The part of a module name that a slot holds: its last 15 bytes.
    static std::string_view SlotName(std::string_view moduleName);

    explicit CdovLogShareMem(std::string name = DefaultName());
    ~CdovLogShareMem();
    CdovLogShareMem(const CdovLogShareMem&) = delete;
    CdovLogShareMem& operator=(const CdovLogShareMem&) = delete;

    // Makes the table usable (once; later calls return the first result). A table that did not
    // exist is seeded from "name,level" texts, one per slot in order; a seed without a comma
    // leaves its slot free. An object of another user or open to others is refused.
    bool Open(const std::vector<std::string>& seeds);

    // The module's level, entering the module with level 9 in the first free slot when it is new;
    // -1 when the table is unusable or full or the name empty. The scan stops at the first free
    // slot, so a name is found only in front of it.
    int Register(std::string_view moduleName);
    // The first slot holding the module, or nullptr.
    LogLevelSlot* Find(std::string_view moduleName);
    // Sets the level of the module's slot; nothing when it has none.
    void SetLevel(std::string_view moduleName, int level);

    static int LoadLevel(LogLevelSlot* slot) {
        return std::atomic_ref<int32_t>(slot->nLevel).load(std::memory_order_relaxed);
    }
    static void StoreLevel(LogLevelSlot* slot, int level) {
        std::atomic_ref<int32_t>(slot->nLevel).store(level, std::memory_order_relaxed);
    }

private:
    class TableLock;
    bool OpenOnce(const std::vector<std::string>& seeds);
    void Seed(const std::vector<std::string>& seeds);

    const std::string m_name;
    std::mutex m_mutex;  // this process's threads; the flock serialises processes
    int m_fd = -1;
    LogLevelSlot* m_slots = nullptr;  // the mapped view
    bool m_opened = false;            // Open ran
    bool m_usable = false;            // and succeeded
    bool m_existed = false;           // the table existed before Open
};

}  // namespace dovlog
