/*
 * Fetches the service parameters and spreads them to their users. A successful reply first
 * redirects the endpoints through ServiceAddresses, then is stored under the lock, and only then
 * announced by a notice. AccountService waits for that notice before it sends the login, so the
 * addresses must be in place by then.
 */
#include "biz/Services/AccessPointService.h"

#include <algorithm>

#include "biz/Protocols/ServiceAddresses.h"
#include "biz/Services/NoticeService.h"
#include "biz/Services/ServiceManager.h"
#include "biz/Tools/HttpClient.h"

void AccessPointService::RequestServiceParameters() {
    auto* request = new ProtocolGetServiceParameters(this);
    request->m_mac = "10-00-00-00-00-xx";
    request->m_devModel = "PC-Test";
    HttpClient::SendRequest(request, new RequestHolder(), HTTP_POST);
}

void AccessPointService::OnRequestSuccess(int kind, ProtocolBase* request) {
    if (kind != 13) return;
    const ServiceParameters& reply = static_cast<ProtocolGetServiceParameters*>(request)->m_parameters;
    ServiceAddressSet addresses;
    // The "Authorzie" entry supplies the address of the login endpoint.
    addresses.login = reply.authorizeAddress;
    addresses.passport = reply.passportAddress;
    addresses.contact = reply.contactServiceAddress;
    addresses.orderList = reply.orderListAddress;
    addresses.recharge = reply.rechargeAddress;
    addresses.update = reply.updateAddress + "/softwareVersion/downloadSoftware";
    addresses.message = reply.messageAddress;
    addresses.promotion = reply.promotionAddress;
    ServiceAddresses::Set(addresses);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<std::string> numbers = reply.customerServiceNumbers;
        m_parameters = reply;
        // Picks one number at random for this reply. Both bounds are inclusive, hence size() - 1,
        // which would wrap around for an empty list. m_random is also used under the lock, as
        // replies may come on different workers.
        if (!numbers.empty()) m_chosen = std::uniform_int_distribution<size_t>(0, numbers.size() - 1)(m_random);
    }
    ServiceManager::Post(NOTICE_SERVICE_PARAMETERS_SUCCESS, new Notice(0, std::string()));
}

void AccessPointService::OnRequestFailed(int kind, int code, const char* text) {
    if (kind != 13) return;
    ServiceManager::Post(NOTICE_SERVICE_PARAMETERS_FAILED, new Notice(code, text ? text : ""));
}

ServiceParameters AccessPointService::Parameters() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_parameters;
}

std::string AccessPointService::GetCustomerServiceNumber() const {
    std::lock_guard<std::mutex> guard(m_lock);
    const auto& numbers = m_parameters.customerServiceNumbers;
    // m_chosen may date from an earlier, longer list, so the bound is checked; an index that no
    // longer fits gives an empty text.
    return m_chosen < numbers.size() ? numbers[m_chosen] : std::string();
}

bool AccessPointService::IsCustomerServiceNumber(const std::string& number) const {
    // Keeps an empty number from matching an empty entry in the list.
    if (number.empty()) return false;
    std::lock_guard<std::mutex> guard(m_lock);
    const auto& numbers = m_parameters.customerServiceNumbers;
    return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}
