/*
 * Writes the dump section by section straight to the descriptor, using only stack buffers.
 * write_dump drives one SectionWriter, which appends payloads and turns into a no-op after its
 * first failure, so the section functions need not check each write. Sections of unknown size get
 * a zero length first and the real one when they close. The end section comes last, so an
 * interrupted dump lacks it and DumpReader refuses it.
 */
#include "platform/crash/DumpWriter.h"

#define UNW_LOCAL_ONLY
#include <fcntl.h>
#include <libunwind.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/crash/DumpFormat.h"
#include "platform/crash/SignalSafe.h"

namespace lumavo::crash {
namespace {

// Appends sections to a dump file; remembers the first failure.
class SectionWriter {
public:
    explicit SectionWriter(int fd) : m_fd(fd) {}

    bool ok() const { return m_ok; }

    void header() {
        // Zero-filled, which also supplies the zero word at bytes 12 to 15.
        unsigned char bytes[dump::kHeaderSize] = {};
        std::memcpy(bytes, dump::kMagic, sizeof dump::kMagic);
        const uint32_t version = dump::kVersion;
        std::memcpy(bytes + 8, &version, 4);
        put(bytes, sizeof bytes);
    }

    void section(uint32_t tag, const void* data, size_t size) {
        open_section(tag);
        put(data, size);
        close_section();
    }

    // A section whose length is known only at its end: the length is patched in close_section.
    void open_section(uint32_t tag) {
        // The descriptor must be seekable: this offset is where close_section finds the length
        // field again.
        m_section_start = ::lseek(m_fd, 0, SEEK_CUR);
        if (m_section_start < 0) m_ok = false;
        const uint32_t head[2] = {tag, 0};
        put(head, sizeof head);
        m_section_length = 0;
    }

    void put(const void* data, size_t size) {
        if (!m_ok) return;
        m_ok = write_all(m_fd, data, size);
        // Counts payload only; open_section resets it after the 8 header bytes have passed through
        // here.
        m_section_length += size;
    }

    void close_section() {
        if (!m_ok) return;
        const uint32_t length = static_cast<uint32_t>(m_section_length);
        // pwrite leaves the file offset at the end, so the next section appends correctly. For the
        // crash section at offset 16 the length 40 goes to offset 20, and the next section starts
        // at 16 + 8 + 40 = 64.
        m_ok = ::pwrite(m_fd, &length, 4, m_section_start + 4) == 4;
    }

private:
    int m_fd;
    bool m_ok = true;
    off_t m_section_start = 0;
    size_t m_section_length = 0;  // payload bytes of the open section
};

void put_u32(unsigned char*& out, uint32_t value) {
    std::memcpy(out, &value, 4);
    out += 4;
}

void put_u64(unsigned char*& out, uint64_t value) {
    std::memcpy(out, &value, 8);
    out += 8;
}

void write_crash_section(SectionWriter& out, int signal_number, const siginfo_t* info) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The puts below must fill exactly this array: 4 + 4 + 8 + 4 + 4 + 8 + 8 = 40 bytes, in the
    // order DumpReader expects.
    unsigned char bytes[dump::kCrashSize];
    unsigned char* next = bytes;
    put_u32(next, static_cast<uint32_t>(signal_number));
    put_u32(next, static_cast<uint32_t>(info ? info->si_code : 0));
    put_u64(next, reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr));
    put_u32(next, static_cast<uint32_t>(::getpid()));
    put_u32(next, static_cast<uint32_t>(current_thread_id()));
    put_u64(next, static_cast<uint64_t>(now.tv_sec));
    put_u64(next, static_cast<uint64_t>(now.tv_nsec));
    out.section(dump::kCrashTag, bytes, sizeof bytes);
}

void write_registers_section(SectionWriter& out, const ucontext_t* context) {
    uint64_t registers[dump::kRegisterCount] = {};
    // Breaks the build if the platform's register count differs from the one in the dump format.
    static_assert(NGREG == dump::kRegisterCount);
    for (size_t i = 0; i < dump::kRegisterCount; ++i) {
        registers[i] = static_cast<uint64_t>(context->uc_mcontext.gregs[i]);
    }
    out.section(dump::kRegistersTag, registers, sizeof registers);
}

// Copies the interrupted stack from its pointer upward through process_vm_readv, which reports an
// unmapped page as an error instead of faulting; the copy ends at the first such page.
void write_stack_section(SectionWriter& out, const ucontext_t* context) {
    const uint64_t start = static_cast<uint64_t>(context->uc_mcontext.gregs[REG_RSP]);
    out.open_section(dump::kStackTag);
    unsigned char head[8];
    unsigned char* next = head;
    put_u64(next, start);
    out.put(head, sizeof head);
    unsigned char chunk[1024];
    const pid_t self = ::getpid();
    // At most 32 chunks of 1024 bytes are read, so the payload stays within 8 + 32768 bytes. The
    // copy also stops once a write has failed.
    for (size_t copied = 0; copied < dump::kStackLimit && out.ok(); copied += sizeof chunk) {
        iovec local{chunk, sizeof chunk};
        iovec remote{reinterpret_cast<void*>(start + copied), sizeof chunk};
        const long got = ::syscall(SYS_process_vm_readv, self, &local, 1, &remote, 1, 0);
        // When even the first read fails, as with a stack pointer into unmapped memory, the
        // section holds the start address alone and is still valid.
        if (got <= 0) break;
        out.put(chunk, static_cast<size_t>(got));
        if (static_cast<size_t>(got) < sizeof chunk) break;
    }
    out.close_section();
}

// Return addresses by libunwind's local unwinding from the signal context.
void write_frames_section(SectionWriter& out, ucontext_t* context) {
    uint64_t frames[dump::kFrameLimit];
    size_t count = 0;
    unw_cursor_t cursor;
    // The flag tells libunwind that the context comes from a signal, so the first address is the
    // interrupted instruction itself and not a return address. If this fails, an empty section is
    // written.
    if (unw_init_local2(&cursor, reinterpret_cast<unw_context_t*>(context),
                        UNW_INIT_SIGNAL_FRAME) == 0) {
        do {
            unw_word_t ip = 0;
            // The check for zero comes before the store, so a null address ends the list without
            // entering it.
            if (unw_get_reg(&cursor, UNW_REG_IP, &ip) != 0 || ip == 0) break;
            frames[count++] = ip;
        } while (count < dump::kFrameLimit && unw_step(&cursor) > 0);
    }
    out.section(dump::kFramesTag, frames, count * sizeof frames[0]);
}

void write_maps_section(SectionWriter& out) {
    // The length of the maps text is not known beforehand, so it is streamed in chunks and patched
    // at the end. If the file cannot be opened the section stays empty and the dump still counts
    // as written.
    out.open_section(dump::kMapsTag);
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps >= 0) {
        char chunk[4096];
        for (;;) {
            const ssize_t got = ::read(maps, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            out.put(chunk, static_cast<size_t>(got));
        }
        ::close(maps);
    }
    out.close_section();
}

}  // namespace

bool write_dump(int fd, int signal_number, const siginfo_t* info, ucontext_t* context) {
    SectionWriter out(fd);
    out.header();
    write_crash_section(out, signal_number, info);
    // Without a context the three sections that depend on it are left out; the reader does not
    // require them.
    if (context != nullptr) {
        write_registers_section(out, context);
        write_stack_section(out, context);
        write_frames_section(out, context);
    }
    write_maps_section(out);
    out.section(dump::kEndTag, nullptr, 0);
    return out.ok();
}

}  // namespace lumavo::crash
