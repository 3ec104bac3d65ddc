/*
 * Turns a message into its fixed packet and back, byte by byte with shifts, so the result does not
 * depend on the byte order of the machine.
 */
#include "platform/ipc/WindowMessage.h"

namespace lumavo::ipc {
namespace {

// Lowest byte first: 3027 = 0x0BD3 in 4 bytes becomes D3 0B 00 00.
void PutLittleEndian(uint8_t* out, uint64_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetLittleEndian(const uint8_t* in, size_t bytes) {
    uint64_t value = 0;
    for (size_t i = 0; i < bytes; ++i) value |= uint64_t{in[i]} << (8 * i);
    return value;
}

}  // namespace

std::array<uint8_t, kPacketSize> EncodeMessage(const WindowMessage& message) {
    std::array<uint8_t, kPacketSize> packet{};
    PutLittleEndian(packet.data(), kPacketMagic, 4);
    PutLittleEndian(packet.data() + 4, message.message, 4);
    PutLittleEndian(packet.data() + 8, message.wParam, 8);
    // The cast keeps the bits: -7 goes out as F9 followed by seven FF bytes, and the decoder's
    // cast restores it.
    PutLittleEndian(packet.data() + 16, static_cast<uint64_t>(message.lParam), 8);
    return packet;
}

std::optional<WindowMessage> DecodeMessage(const uint8_t* data, size_t size) {
    // The size is tested before a byte is read, so a short buffer is not read past its end.
    if (data == nullptr || size != kPacketSize || GetLittleEndian(data, 4) != kPacketMagic)
        return std::nullopt;
    WindowMessage message;
    message.message = static_cast<uint32_t>(GetLittleEndian(data + 4, 4));
    message.wParam = GetLittleEndian(data + 8, 8);
    message.lParam = static_cast<int64_t>(GetLittleEndian(data + 16, 8));
    return message;
}

}  // namespace lumavo::ipc
