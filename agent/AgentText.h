// Text helpers of the agent: fixed text buffers and the parsers of stack and overlay texts.
#pragma once

#include <cstddef>
#include <string>

namespace morvik {

// The agent's 200-byte texts keep at most 199 characters.
constexpr size_t kAgentTextSize = 200;

// Copies `text` (NULL counts as empty) into a buffer of kAgentTextSize bytes, cut to 199.
void CopyAgentText(char (&buffer)[kAgentTextSize], const char* text);

// Splits a caller address ("<sip:USER@HOST:PORT>"): everything up to the first ':' is dropped;
// the user is what precedes the '@', the host what follows it, cut at the first ';' or else
// without its last character. Each part keeps 255 characters. -1 (both empty) without '@'.
int GetCallerInfo(const std::string& address, std::string* user, std::string* host);

// Network value -> level 5 (best) .. 1: <= 2 gives 5, <= 5 gives 4, <= 10 gives 3, <= 15 gives 2.
int NetStatusLevel(int value);

// "stun:1.2.3.4:3478" -> host "1.2.3.4", port 3478: split at the last ':', then anything up to a
// remaining ':' is dropped from the host. False (nothing written) for a text without ':'.
bool ParseAddrInfo(const std::string& address, std::string* host, int* port);

// The agent's name of an overlay result code (0..40; 40 is "VYN_ERROR_FATAL_ERROR"); empty
// outside.
const char* VYNErrorName(int code);

}  // namespace morvik
