/*
 * Forwards each service call through one installed function table, looked up at the time of the
 * call, so a newly installed table takes effect with the next call.
 */
#include "client/biz/BizExports.h"

namespace bizlib {

namespace {

BizExports g_bizTable;

template <typename Result>
Result CallExport(Result (*function)()) {
    // Result{} is 0 for int and null for a pointer, so one template covers the start and stop
    // functions as well as the getters.
    return function ? function() : Result{};
}

}  // namespace

// Replaces every entry at once; entries left unset in the new table do not keep their old
// functions.
void SetBizExports(const BizExports& table) { g_bizTable = table; }
const BizExports& Exports() { return g_bizTable; }

int InitServices() { return CallExport(g_bizTable.InitServices); }
int UnInitServices() { return CallExport(g_bizTable.UnInitServices); }
IAccountService* GetAccountSvc() { return CallExport(g_bizTable.GetAccountSvc); }
ISIPClientService* GetSIPClientSvc() { return CallExport(g_bizTable.GetSIPClientSvc); }
INoticeService* GetNoticeSvc() { return CallExport(g_bizTable.GetNoticeSvc); }
IHelperService* GetHelperSvc() { return CallExport(g_bizTable.GetHelperSvc); }
IContactService* GetContactSvc() { return CallExport(g_bizTable.GetContactSvc); }
ICallLogService* GetCallLogSvc() { return CallExport(g_bizTable.GetCallLogSvc); }
IMessageService* GetMessageSvc() { return CallExport(g_bizTable.GetMessageSvc); }
IDeviceInfoService* GetDeviceInfoSvc() { return CallExport(g_bizTable.GetDeviceInfoSvc); }

}  // namespace bizlib
