// TransactionMgr: the transaction manager.
//
// Placeholder until the transaction engine is built: the settings the framework
// start and the time-out exports use, and the singleton's life cycle. Same
// names as the manager.
#pragma once

#include <atomic>
#include <cstdint>

#include "ResultCode.h"
#include "log/Logger.h"
#include "src/sys/LazyInstance.h"

namespace VYNFramework {

class TransactionMgr {
public:
  static TransactionMgr *instance() {
    return slot().get([] { return new TransactionMgr(); });
  }
  // Deletes the manager.
  static void release() { slot().release(); }

  // Time-outs in ms; values below 1 are refused with INVALID_PARAM and keep the
  // old one.
  int set_global_transaction_timeout(int32_t ms) {
    return set_positive(m_timeout, ms, "Transaction timeout");
  }
  int32_t get_transaction_timeout() const { return m_timeout; }
  int set_keepalive_timeout(int32_t ms) {
    return set_positive(m_keepalive, ms, "Keep-alive timeout");
  }
  int32_t get_keepalive_timeout() const { return m_keepalive; }
  // Copies per send in SLOW mode, and the cap of the doubling copy count in
  // FLOOD mode.
  void set_send_copies(int32_t count) { m_send_copies = count; }
  int32_t get_send_copies() const { return m_send_copies; }
  void set_copies_cap(int32_t count) { m_copies_cap = count; }
  int32_t get_copies_cap() const { return m_copies_cap; }

private:
  TransactionMgr() = default;
  static LazyInstance<TransactionMgr> &slot() {
    static LazyInstance<TransactionMgr> instance;
    return instance;
  }
  int set_positive(std::atomic<int32_t> &field, int32_t value,
                   const char *what) {
    if (value < 1) {
      m_log.error("%s %d refused", what, value);
      return INVALID_PARAM;
    }
    field = value;
    return SUCCESS;
  }

  std::atomic<int32_t> m_timeout{10000};
  std::atomic<int32_t> m_keepalive{30000};
  std::atomic<int32_t> m_send_copies{1};
  std::atomic<int32_t> m_copies_cap{8};
  Logger m_log{"TransactionMgr"};
};

} // namespace VYNFramework
