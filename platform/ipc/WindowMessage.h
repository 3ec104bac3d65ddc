// A window message that travels between processes, and its packet: 24 bytes, little-endian.
//
//   offset 0   uint32  magic 0x4C4D5347 ("GSML" on the wire)
//   offset 4   uint32  message number
//   offset 8   uint64  wParam
//   offset 16  int64   lParam
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace lumavo::ipc {

struct WindowMessage {
    uint32_t message = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
};

inline constexpr size_t kPacketSize = 24;
inline constexpr uint32_t kPacketMagic = 0x4C4D5347;
// The one byte a receiver answers once it has queued the message.
inline constexpr uint8_t kQueuedReply = 0x06;

std::array<uint8_t, kPacketSize> EncodeMessage(const WindowMessage& message);
// Nothing unless `data` is exactly one packet with the magic word.
std::optional<WindowMessage> DecodeMessage(const uint8_t* data, size_t size);

}  // namespace lumavo::ipc
