/*
 * Fills a table with the addresses of the service library's global entry points, so that callers
 * can reach the services through pointers. The leading :: picks the library's global functions
 * over names in this namespace.
 */
#include "client/main/BizProduct.h"

#include "biz/include/TalvoBiz.h"

namespace veltro {

bizlib::BizExports ProductBizExports() {
    bizlib::BizExports table;
    table.InitServices = &::InitServices;
    table.UnInitServices = &::UnInitServices;
    table.GetAccountSvc = &::GetAccountSvc;
    table.GetNoticeSvc = &::GetNoticeSvc;
    table.GetContactSvc = &::GetContactSvc;
    table.GetCallLogSvc = &::GetCallLogSvc;
    table.GetSIPClientSvc = &::GetSIPClientSvc;
    table.GetHelperSvc = &::GetHelperSvc;
    table.GetMessageSvc = &::GetMessageSvc;
    table.GetDeviceInfoSvc = &::GetDeviceInfoSvc;
    return table;
}

}  // namespace veltro
