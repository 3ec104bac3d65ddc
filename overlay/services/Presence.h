// The presence module: the bodies of the presence exports and the send path of texts to the
// presence key. The proxy manager (UCSProxyMgr) does the work.
#pragma once

#include <string>

namespace VYNFramework {

class ISendMessageCallBack;

// The presence servers are looked up under `key` ("UCService" when none is given), waiting up to
// timeout_ms per answer; the manager's timer then runs (also when none was found, so it keeps
// looking). SUCCESS when a server is known, NOT_FOUND, SHOULD_NOT_BE_HERE when the framework
// stop ended the look-up (no timer then), or the look-up's failure. Application threads.
int presence_init(const char* key, int length, int timeout_ms);
// Stops the manager's timer (without joining it when called from its own task) and forgets the
// servers; answers of earlier look-ups bring none back. 0.
int presence_uninit();
// UCSProxyMgr::set_heartbeat.
int presence_set_heartbeat(const char* text, int length, int interval_s);
// Whether `key` is the presence key of the last start.
bool presence_is_ucs_key(const char* key, int length);
// Carries a text to the current presence server (UCSProxyMgr::send); `flag` is not used.
int presence_send_msg(int* message_id, const char* text, int length, ISendMessageCallBack* callback,
                      bool flag, unsigned* transaction_id);

}  // namespace VYNFramework
