/*
 * Keeps the module levels in a shared-memory table that the first process sizes and seeds and
 * later ones just map. Open has to succeed before Register and Find do anything; both take
 * TableLock, which excludes this process's threads and the other processes. Levels are read and
 * stored through the slot pointer without that lock, which works because slots are not moved or
 * freed once filled.
 */
#include "dovlog/CdovLogShareMem.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "dovlog/LogLevel.h"

namespace dovlog {

// Holds the table against the other threads and processes; Usable() is false when the table was
// not opened, and nothing is then locked across processes.
class CdovLogShareMem::TableLock {
public:
    // Both locks are needed: threads sharing one descriptor also share its flock, so only the
    // mutex keeps them apart. The destructor body drops the flock first, then the guard releases
    // the mutex.
    explicit TableLock(CdovLogShareMem& table)
        : m_guard(table.m_mutex), m_fd(table.m_usable ? table.m_fd : -1) {
        while (m_fd >= 0 && flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~TableLock() {
        if (m_fd >= 0) flock(m_fd, LOCK_UN);
    }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

    bool Usable() const { return m_fd >= 0; }

private:
    // Has to stay declared before m_fd: members are initialised in this order, so m_usable is read
    // with the mutex held.
    std::lock_guard<std::mutex> m_guard;
    int m_fd;
};

namespace {

bool SlotHolds(const LogLevelSlot& slot, std::string_view name) {
    size_t len = strnlen(slot.szName, sizeof slot.szName);
    return std::string_view(slot.szName, len) == name;
}

// The name must have at most 15 bytes, as SlotName returns, so that a zero from the memset remains
// as terminator.
void FillName(LogLevelSlot& slot, std::string_view name) {
    std::memset(slot.szName, 0, sizeof slot.szName);
    std::memcpy(slot.szName, name.data(), name.size());
}

}  // namespace

std::string CdovLogShareMem::DefaultName() {
    return "/_dovLog_ShareMemSection.com.halvenor.u" + std::to_string(geteuid());
}

// The 20-byte "/opt/app/bin/updater" becomes "app/bin/updater". Names with the same last 15 bytes
// share a slot.
std::string_view CdovLogShareMem::SlotName(std::string_view moduleName) {
    constexpr size_t kMax = sizeof(LogLevelSlot::szName) - 1;
    return moduleName.size() > kMax ? moduleName.substr(moduleName.size() - kMax) : moduleName;
}

CdovLogShareMem::CdovLogShareMem(std::string name) : m_name(std::move(name)) {}

// The shared-memory object is not unlinked, so the levels outlive the process.
CdovLogShareMem::~CdovLogShareMem() {
    if (m_slots) munmap(m_slots, kLevelTableSize);
    if (m_fd >= 0) close(m_fd);
}

bool CdovLogShareMem::Open(const std::vector<std::string>& seeds) {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!m_opened) {
        m_opened = true;
        m_usable = OpenOnce(seeds);
    }
    return m_usable;
}

bool CdovLogShareMem::OpenOnce(const std::vector<std::string>& seeds) {
    m_fd = shm_open(m_name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) return false;
    struct stat st {};
    // The mode given to shm_open applies only to a new object, so an existing one is checked: mode
    // 0640 leaves 040 after the mask and is refused.
    bool ok = fstat(m_fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
    // The first process sizes and seeds the table under the lock; later ones find it sized.
    while (ok && flock(m_fd, LOCK_EX) != 0) ok = errno == EINTR;
    if (ok) {
        // The size is read again because another process may have set it while this one waited for
        // the lock. Size 0 means a new table; anything but 0 or 640 is refused.
        ok = fstat(m_fd, &st) == 0;
        m_existed = ok && st.st_size != 0;
        if (ok && !m_existed)
            ok = ftruncate(m_fd, kLevelTableSize) == 0;
        else if (ok)
            ok = st.st_size == static_cast<off_t>(kLevelTableSize);
        void* view =
            ok ? mmap(nullptr, kLevelTableSize, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0)
               : MAP_FAILED;
        ok = view != MAP_FAILED;
        if (ok) m_slots = static_cast<LogLevelSlot*>(view);
        if (ok && !m_existed) Seed(seeds);
        // Released only after seeding, so no other process that takes the lock sees a half-filled
        // table.
        flock(m_fd, LOCK_UN);
    }
    if (!ok) {
        close(m_fd);
        m_fd = -1;
    }
    return ok;
}

void CdovLogShareMem::Seed(const std::vector<std::string>& seeds) {
    std::memset(m_slots, 0, kLevelTableSize);
    // Seeds keep their index: "a,5", "b", "c,3" fill slots 0 and 2 and leave slot 1 free.
    for (size_t i = 0; i < seeds.size() && i < kLevelSlotCount; ++i) {
        size_t comma = seeds[i].find(',');
        std::string_view name = SlotName(std::string_view(seeds[i]).substr(0, comma));
        if (comma == std::string::npos || name.empty()) continue;
        FillName(m_slots[i], name);
        // atoi gives 0 when no number follows the comma, which lets only fatal lines through.
        StoreLevel(&m_slots[i], std::atoi(seeds[i].c_str() + comma + 1));
    }
}

int CdovLogShareMem::Register(std::string_view moduleName) {
    std::string_view name = SlotName(moduleName);
    TableLock lock(*this);
    if (!lock.Usable() || name.empty()) return kLevelNone;
    for (int i = 0; i < kLevelSlotCount; ++i) {
        LogLevelSlot& slot = m_slots[i];
        if (slot.szName[0] == '\0') {
            // The level goes in before the name: a process that dies in between leaves the slot
            // still marked free.
            StoreLevel(&slot, kLevelAll);
            FillName(slot, name);
            return kLevelAll;
        }
        if (SlotHolds(slot, name)) return LoadLevel(&slot);
    }
    return kLevelNone;
}

// Unlike Register, the scan passes over free slots, so it also finds seeds that lie behind a gap.
LogLevelSlot* CdovLogShareMem::Find(std::string_view moduleName) {
    std::string_view name = SlotName(moduleName);
    TableLock lock(*this);
    if (!lock.Usable() || name.empty()) return nullptr;
    for (int i = 0; i < kLevelSlotCount; ++i) {
        if (SlotHolds(m_slots[i], name)) return &m_slots[i];
    }
    return nullptr;
}

void CdovLogShareMem::SetLevel(std::string_view moduleName, int level) {
    if (LogLevelSlot* slot = Find(moduleName)) StoreLevel(slot, level);
}

}  // namespace dovlog
