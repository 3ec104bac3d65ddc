/*
 * Keeps the member ids of each transaction chain in order, in one map guarded by one mutex. A
 * chain is created empty, filled at the back and consumed from the front; it goes when it is
 * deleted or when a member leaves and the list is empty.
 */
#include "transaction/ChainTable.h"

#include "ResultCode.h"
#include "comlib/ScopedLock.h"

namespace VYNFramework {

int ChainTable::create_chain(uint32_t trans, uint32_t* chain) {
    m_log.debug("create_chain(nTransId:%x) enter", trans);
    comLib::ScopedLock lock(m_mutex);
    int result = ALREADY_EXIST;
    // emplace leaves an existing chain and its members as they are, so creating a chain twice
    // loses nothing.
    if (m_chains.emplace(trans, std::list<uint32_t>{}).second) {
        if (chain) *chain = trans;
        result = SUCCESS;
    }
    m_log.debug("create_chain(nTransId:%x) return %s,chain id:%x", trans, result_name(result),
                chain ? *chain : 0);
    return result;
}

int ChainTable::add_in_chain(uint32_t chain, uint32_t trans) {
    m_log.debug("add_in_chain(nChainId:%x,nTransId:%x) enter", chain, trans);
    comLib::ScopedLock lock(m_mutex);
    int result = NOT_FOUND;
    auto it = m_chains.find(chain);
    if (it != m_chains.end()) {
        it->second.push_back(trans);
        result = SUCCESS;
    }
    m_log.debug("add_in_chain(nChainId:%x,nTransId:%x) return %s", chain, trans,
                result_name(result));
    return result;
}

int ChainTable::delete_from_chain(uint32_t chain, uint32_t trans) {
    m_log.debug("delete_from_chain(nChainId:%x,nTransId:%x) enter", chain, trans);
    comLib::ScopedLock lock(m_mutex);
    int result = NOT_FOUND;
    auto it = m_chains.find(chain);
    if (it != m_chains.end()) {
        it->second.remove(trans);
        // delete_chain locks m_mutex again, so the mutex must allow the same thread to lock it
        // twice. The test also catches a list emptied by get_chain_header: for a chain holding
        // only 5, popping 5 leaves it empty, and deleting 5 then removes nothing but erases the
        // chain.
        if (it->second.empty()) delete_chain(chain);
        result = SUCCESS;
    }
    m_log.debug("delete_from_chain(nChainId:%x,nTransId:%x) return %s", chain, trans,
                result_name(result));
    return result;
}

int ChainTable::delete_chain(uint32_t chain) {
    m_log.debug("delete_chain(nChainId:%x) enter", chain);
    comLib::ScopedLock lock(m_mutex);
    const int result = m_chains.erase(chain) != 0 ? SUCCESS : NOT_FOUND;
    m_log.debug("delete_chain(nChainId:%x) return %s", chain, result_name(result));
    return result;
}

int ChainTable::get_chain_header(uint32_t chain, uint32_t* header) {
    m_log.debug("get_chain_header(nChainId:%x) enter", chain);
    comLib::ScopedLock lock(m_mutex);
    int result = NOT_FOUND;
    auto it = m_chains.find(chain);
    if (it != m_chains.end() && !it->second.empty()) {
        if (header) *header = it->second.front();
        // The id is popped even when header is null, so a caller passing null drops it.
        it->second.pop_front();
        result = SUCCESS;
    }
    m_log.debug("get_chain_header(nChainId:%x) return %s,header:%x", chain, result_name(result),
                header && result == SUCCESS ? *header : 0);
    return result;
}

}  // namespace VYNFramework
