/*
 * commit marks the transaction done before committing, so the destructor rolls back only a started
 * transaction that commit never reached.
 */
#include "data/Transaction.h"

namespace varnolt {

Transaction::Transaction(Database& database) : m_db(database) {
    m_started = m_db.beginTransaction();
}

Transaction::~Transaction() {
    if (m_started && !m_done) m_db.rollback();
}

bool Transaction::commit() {
    if (!m_started || m_done) return false;
    m_done = true;
    return m_db.commit();
}

}  // namespace varnolt
