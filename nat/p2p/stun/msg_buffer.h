// A received datagram queued for the packet thread (`msg_buffer`).
#pragma once

#include <netinet/in.h>

#include <cstdint>

struct msg_buffer {
    uint8_t data[1500];
    int32_t length;
    sockaddr_in from;
    int32_t from_length;
    int32_t fd;
    int32_t reserved;  // the last argument of ParseStunPacket; not used
};

static_assert(sizeof(msg_buffer) == 1532);
