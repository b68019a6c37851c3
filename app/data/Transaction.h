// Transaction: a database transaction bound to a scope, so that an early return or a failed step
// can never leave half a change behind.
#pragma once

#include "data/Database.h"

namespace varnolt {

// Commits when commit() is called, rolls back when it goes out of scope without.
class Transaction {
  public:
    explicit Transaction(Database& database);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool started() const { return m_started; }
    bool commit();

  private:
    Database& m_db;
    bool m_started = false;
    bool m_done = false;
};

}  // namespace varnolt
