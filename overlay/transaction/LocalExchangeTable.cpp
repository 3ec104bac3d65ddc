/*
 * Requests a super node's routing table and gives the answer to the client. excute builds and
 * sends a request, handle_timeout repeats it while the base class says CONTINUE, and
 * on_response_ack ends the exchange. The object deletes itself on its final time-out or on a
 * response.
 */
#include "transaction/LocalExchangeTable.h"

#include "Globals.h"
#include "ResultCode.h"
#include "node/Client.h"
#include "protocol/VYNPMessage.h"
#include "protocol/VYNProtocolImp.h"
#include "transaction/OneShotTransaction.h"
#include "transport/Transport.h"

namespace VYNFramework {

int Local_Exchange_Table::check_state(LocalNode* node) {
    return require_connected(node);
}

int Local_Exchange_Table::excute() {
    if (m_message == nullptr) return NULL_POINTER;
    const int result =
        VYNProtocolImp::instance()->exchange_table(m_message, m_param->get_transaction_id());
    if (result != SUCCESS) return result;
    unsigned char buffer[kSendBufferSize] = {};
    const int length = m_message->encode(buffer, sizeof buffer);
    const std::string& ip = m_param->get_ip();
    const uint16_t port = static_cast<uint16_t>(m_param->get_port());
    if (length > 0) {
        g_transport.send(reinterpret_cast<const char*>(buffer), length, ip.c_str(), port,
                         m_param->get_transport(), get_wrap() != 0);
    }
    log(9, "Local_Exchange_Table send to %s:%d", ip.c_str(), port);
    return result;
}

int Local_Exchange_Table::handle_timeout() {
    const int result = Transaction::handle_timeout();
    // The request is built again under the same transaction id, so an answer to any of the sends
    // finds this transaction.
    if (result == CONTINUE) return excute();
    if (Client* client = Client::installed()) {
        // The address must be read from m_param before the delete below.
        client->delete_cp(m_param->get_ip().c_str(), static_cast<uint16_t>(m_param->get_port()),
                          m_param->get_transport());
    }
    delete this;
    return TIMEOUT;
}

int Local_Exchange_Table::on_response_ack(VYNPMessage* message) {
    const int result = Transaction::on_response_ack(message);
    // These two results end the exchange without the message reaching on_exchange_table.
    if (result == NOT_AUTHENTICATED || result == FORCE_LOGOFF) {
        delete this;
        return result;
    }
    if (Client* client = Client::installed()) client->on_exchange_table(message);
    delete this;
    return SUCCESS;
}

int Local_Exchange_Table::on_ack(VYNPMessage*) {
    // An acknowledgement changes nothing: the transaction goes on waiting for the response that
    // carries the table.
    return SUCCESS;
}

}  // namespace VYNFramework
