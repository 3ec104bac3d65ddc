// The application's hooks into the shared UDP socket: a packet filter for received datagrams and
// a wrapping function for sent ones.
#pragma once

#include <netinet/in.h>

extern "C" {
// Called for every received datagram with the receive buffer (SocketImplement::kReceiveSize
// bytes), the datagram's length (in-out), the sender's address and its length (in-out) and the
// socket. 0: a VYNP datagram; 3: a VYNP datagram that came in the application's envelope (the
// filter has removed the envelope and shortened the length); any other value: not VYNP, taken by
// the application. For 0 and 3 the buffer holds the datagram from its first byte and the length
// must lie within the buffer.
typedef int (*SocketParseCallback)(char* data, int* length, struct sockaddr_in* from,
                                   int* from_length, int socket);

// Wraps an outgoing VYNP datagram into `out` (SocketImplement::kWrapSize bytes, zeroed) and sets
// `length` to the wrapped length, which must lie within `out`.
typedef void (*SocketIndicationCallback)(char* out, const char* data, int* length);
}
