// VYNP header constants: methods, message classes, magic, and the method name table.
#pragma once

#include <cstdint>

namespace VYNFramework {

// Byte 2 of the header.
enum vynp_method : uint8_t {
    METHOD_ENROLL = 0,
    METHOD_AUTHENTICATE,
    METHOD_BOOTSTRAP,
    METHOD_JOIN,
    METHOD_LEAVE,
    METHOD_KEEP_ALIVE,
    METHOD_LOOKUP_PEER,
    METHOD_EXCHANGE_TABLE,
    METHOD_QUERY,
    METHOD_PUBLISH_OBJECT,
    METHOD_LOOKUP_OBJECT,
    METHOD_REMOVE_OBJECT,
    METHOD_REPLICATE,
    METHOD_TRANSFER,
    METHOD_TUNNEL,
    METHOD_CONNECT,
    METHOD_GET_DIAGNOSTICS,
    METHOD_SET,
    METHOD_RESET,
    METHOD_BW_TEST,
    METHOD_SEND_CUSTOM_MESSAGE,
    METHOD_CANCEL,
    METHOD_COMMON_REQUEST,
    METHOD_TRY_AUTHENTICATE,
};
inline constexpr int kMethodCount = 24;

// Bits 5-4 of header byte 0.
enum vynp_class : uint8_t { CLASS_REQUEST = 0, CLASS_RESPONSE = 3 };

inline constexpr uint32_t kVynpMagic = 0x596ABF0D;
inline constexpr uint8_t kVynpHop = 255;
inline constexpr int kVynpHeaderSize = 16;
inline constexpr int kBootstrapIdLength = 4;

// Name of a method for log lines ("Keep-alive", ...); the empty text outside 0..23.
const char* method_name(int32_t method);

}  // namespace VYNFramework
