// ChainTable: the ordered member lists of transaction chains, by chain id.
#pragma once

#include <cstdint>
#include <list>
#include <map>

#include "comlib/Mutex.h"
#include "log/Logger.h"

namespace VYNFramework {

// A chain's id is the id of the transaction that created it; its list holds the members not
// yet deleted, in chain order. Every operation runs under the table's mutex and logs its entry
// and its result at debug level. Any thread.
class ChainTable {
public:
    explicit ChainTable(Logger& log) : m_log(log) {}
    ChainTable(const ChainTable&) = delete;
    ChainTable& operator=(const ChainTable&) = delete;

    // ALREADY_EXIST (out untouched) when the chain exists; else an empty chain, *chain = trans.
    int create_chain(uint32_t trans, uint32_t* chain);
    // NOT_FOUND without the chain; else appends.
    int add_in_chain(uint32_t chain, uint32_t trans);
    // NOT_FOUND without the chain; else removes every occurrence and deletes an emptied chain.
    int delete_from_chain(uint32_t chain, uint32_t trans);
    // NOT_FOUND without the chain.
    int delete_chain(uint32_t chain);
    // NOT_FOUND (out untouched) without the chain or for an empty list; else pops the first id
    // into *header. A list emptied this way stays until its last member leaves.
    int get_chain_header(uint32_t chain, uint32_t* header);

private:
    Logger& m_log;
    comLib::Mutex m_mutex;
    std::map<uint32_t, std::list<uint32_t>> m_chains;  // guarded by m_mutex
};

}  // namespace VYNFramework
