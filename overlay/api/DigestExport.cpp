// The login digest (hash).
#include "api/VYNClient.h"
#include "node/Client.h"

using namespace VYNFramework;

int hash(const char* user, int user_length, const char* text, int text_length, int type, char* out,
         int* size) {
    // The client refuses a null output or room below the 32 characters; it writes no zero.
    if (size == nullptr) return INVALID_PARAM;
    return g_client.hash(user, user_length, text, text_length, type, out, size);
}
