// The crash dump file: a 16-byte header (magic "LMVCRASH", u32 version, u32 zero) followed by
// tagged sections, each a u32 tag, a u32 payload length and the payload. Integers are
// little-endian. The README describes every section byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumavo::crash::dump {

inline constexpr char kMagic[8] = {'L', 'M', 'V', 'C', 'R', 'A', 'S', 'H'};
inline constexpr uint32_t kVersion = 1;
inline constexpr size_t kHeaderSize = 16;
inline constexpr size_t kSectionHeaderSize = 8;

enum Tag : uint32_t {
    kCrashTag = 1,       // signal, code, fault address, pid, tid, time (kCrashSize bytes)
    kRegistersTag = 2,   // the general registers of the signal context (kRegisterCount x u64)
    kStackTag = 3,       // u64 start address, then the bytes copied from there
    kFramesTag = 4,      // return addresses, u64 each, innermost first
    kMapsTag = 5,        // the text of /proc/self/maps
    kEndTag = 0x444E45,  // "END": the last section, empty; a dump without it is incomplete
};

inline constexpr size_t kCrashSize = 40;
// In the order of glibc's gregset_t: r8..r15, rdi, rsi, rbp, rbx, rdx, rax, rcx, rsp, rip, eflags,
// csgsfs, err, trapno, oldmask, cr2.
inline constexpr size_t kRegisterCount = 23;
inline constexpr size_t kRegisterRsp = 15;
inline constexpr size_t kRegisterRip = 16;

// What the writer takes at most.
inline constexpr size_t kStackLimit = 32 * 1024;
inline constexpr size_t kFrameLimit = 128;

}  // namespace lumavo::crash::dump
