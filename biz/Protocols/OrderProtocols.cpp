/*
 * Builds the requests for orders, card recharges and promotion activities, and copies the replies
 * into the request objects. List replies are appended element by element, while the recharge and
 * the claim read single values. Failures get extra handling in two places: the recharge maps known
 * codes to fixed texts, and a refused claim is reported to the delegate.
 */
#include "biz/Protocols/OrderProtocols.h"

#include "biz/Protocols/ServiceRecordReaders.h"
#include "biz/Tools/JsonText.h"

std::string ProtocolQueryOrderList::BuildParams() {
    Json::Value p;
    p["accessToken"] = m_accessToken;
    p["productIdList"] = JsonList(m_productId);
    return ServiceCallBody("queryOrderList", p);
}

void ProtocolQueryOrderList::ReadResults(const Json::Value& root, int32_t) {
    JsonReadInt64(root, "currentTime", m_currentTime);
    if (const Json::Value* orders = JsonArray(root, "orderList")) {
        for (const Json::Value& element : *orders) {
            // A new record for each element, so that fields missing from one order cannot carry
            // over from the one before. The list is not cleared first, so reading a second reply
            // would add to it.
            OrderInfo order;
            ParseOrderInfo(element, order);
            m_orders.push_back(std::move(order));
        }
    }
}

std::string ProtocolRecharge::BuildParams() {
    // Plain form fields only: unlike the other requests here, it has no service name and no JSON
    // params.
    return "accessToken=" + m_accessToken + "&cardNumber=" + m_cardNumber +
           "&productId=" + m_productId;
}

void ProtocolRecharge::ReadResults(const Json::Value& root, int32_t) {
    JsonReadInt32(root, "rechargeMoney", m_rechargeMoney);
    JsonReadInt64(root, "currentTime", m_currentTime);
    JsonReadInt64(root, "newExpireTime", m_newExpireTime);
}

std::string ProtocolRecharge::FailureText(int32_t status, const std::string& message) {
    // A listed code hides the service's message: 5005 gives "卡已过期" whatever message says. Other
    // codes show the message as it came.
    switch (status) {
        case 1000: return "其他错误";
        case 1001: return "数据库异常";
        case 5001: return "卡号错误";
        case 5003: return "非激活卡";
        case 5004: return "注销卡";
        case 5005: return "卡已过期";
        case 5006: return "充值中";
        case 5007: return "卡失效";
        case 7001: return "密码错误";
        case 9000: return "其它错误";
        case 9001: return "accessToken失效";
        case 9002: return "服务参数有误";
        default: return message;
    }
}

std::string ProtocolQueryActivityList::BuildParams() {
    Json::Value p;
    p["type"] = 3;
    return "service=queryActivityList&&accessToken=" + m_accessToken +
           "&params=" + WriteJsonText(p);
}

void ProtocolQueryActivityList::ReadResults(const Json::Value& root, int32_t) {
    if (const Json::Value* list = JsonArray(root, "activitytList")) {
        for (const Json::Value& element : *list) {
            // As with orders, a new record for each element, appended to what the list already
            // holds.
            ActivityInfo activity;
            ParseActivityInfo(element, activity);
            m_activities.push_back(std::move(activity));
        }
    }
}

std::string ProtocolParticipateActivity::BuildParams() {
    Json::Value p;
    p["activityId"] = m_activityId;
    return "service=participateActivity&accessToken=" + m_accessToken +
           "&params=" + WriteJsonText(p);
}

void ProtocolParticipateActivity::ReadResults(const Json::Value& root, int32_t) {
    JsonReadInt64(root, "currentTime", m_currentTime);
    JsonReadInt64(root, "expireTime", m_expireTime);
}

void ProtocolParticipateActivity::BeforeFailure(int32_t) {
    // The cast yields null when the delegate is absent or does not implement the interface, and
    // the refusal is then not reported. The status plays no part; the id sent in the request tells
    // the receiver which claim failed.
    if (auto* refusal = dynamic_cast<IActivityClaimRefusal*>(Delegate()))
        refusal->OnClaimRefused(m_activityId);
}
