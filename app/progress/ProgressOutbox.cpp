/*
 * Keeps each report as a row in PROGRESS_OUTBOX and sends the rows one at a time, oldest first.
 * enqueue composes the envelope and stores it. Calls made on other threads go into a locked list
 * instead, and storeHandedOver moves that list into the table on the outbox's own thread. sendNext
 * posts the head row; replyFinished deletes it once the server has answered and moves on to the
 * next row, while retryLater holds the head back for a doubling pause. Sending is busy while
 * m_reply is set (a post or a description fetch) or while m_retry runs, and every path that starts
 * sending checks both.
 */
#include "progress/ProgressOutbox.h"

#include <QNetworkReply>
#include <QThread>
#include <QUuid>

#include "data/Database.h"

namespace varnolt {

ProgressOutbox::ProgressOutbox(Database& database, ProgressServerSettings settings,
                               QObject* parent)
    : QObject(parent), m_db(database), m_transport(std::move(settings)) {
    SoapTransport::configure(m_network);
    // Each failure restarts this timer with a new pause, so at most one retry is ever pending.
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &ProgressOutbox::sendNext);
}

ProgressOutbox::~ProgressOutbox() {
    // Stores reports handed over from other threads whose queued store has not run yet, so they
    // are not lost with the object.
    storeHandedOver();
    // A message in flight stays stored and goes at the next start.
    if (m_reply) {
        // abort emits finished at once; disconnecting first keeps replyFinished and the
        // description handler from running on an object being destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
        delete m_reply;
    }
}

bool ProgressOutbox::enqueue(const SoapElement& operation) {
    // The id goes into the envelope now, so a resend of the stored row carries the same id.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QByteArray envelope = SoapEnvelope::compose(operation, id);
    const QDateTime now = QDateTime::currentDateTime();
    // The database is used only on the outbox's thread. From anywhere else the report is queued in
    // memory, and true is returned before the insert has happened.
    if (QThread::currentThread() != thread()) {
        {
            std::lock_guard<std::mutex> lock(m_handOverMutex);
            m_handedOver.append({id, operation.name, envelope, now});
        }
        // If a call on the outbox's thread drains the list first, this queued call finds it empty
        // and stores nothing.
        QMetaObject::invokeMethod(this, [this] { storeHandedOver(); }, Qt::QueuedConnection);
        return true;
    }
    storeHandedOver();  // keeps the order of reports made on other threads before this one
    return store(id, operation.name, envelope, now);
}

bool ProgressOutbox::storeHandedOver() {
    QList<HandedOver> reports;
    {
        std::lock_guard<std::mutex> lock(m_handOverMutex);
        // Swapping takes the reports out under the lock, so the inserts run without blocking other
        // threads that are still handing reports over.
        reports.swap(m_handedOver);
    }
    bool ok = true;
    // store is called before the && so that one failed insert does not skip the later reports; ok
    // ends false if any insert failed.
    for (const HandedOver& r : reports) ok = store(r.id, r.operation, r.envelope, r.queued) && ok;
    return ok;
}

bool ProgressOutbox::store(const QString& id, const QString& operation,
                           const QByteArray& envelope, const QDateTime& queued) {
    const bool stored = m_db.command(
        "INSERT INTO PROGRESS_OUTBOX (POB_MESSAGE_ID, POB_OPERATION, POB_ENVELOPE, POB_QUEUED) "
        "VALUES (?, ?, ?, ?)",
        {id, operation, QString::fromUtf8(envelope), Database::dateTimeValue(queued)});
    // Starts a send on the next event-loop turn, and only when idle; a pending retry is not cut
    // short by a new report.
    if (stored && !m_reply && !m_retry.isActive())
        QTimer::singleShot(0, this, &ProgressOutbox::sendNext);
    return stored;
}

void ProgressOutbox::start() {
    if (!m_reply && !m_retry.isActive()) sendNext();
}

int ProgressOutbox::pendingCount() {
    // Counts the row being sent as well, since a row stays until its answer arrives.
    return m_db.query("SELECT COUNT(*) FROM PROGRESS_OUTBOX").firstInt(0);
}

void ProgressOutbox::setRetryDelays(int firstMs, int longestMs) {
    // Takes effect at the next failure; a pause already running keeps its length.
    m_firstDelayMs = firstMs;
    m_longestDelayMs = longestMs;
}

void ProgressOutbox::setSettings(ProgressServerSettings settings) {
    // A request already in flight is left alone; the next sendNext posts through the new
    // transport.
    m_transport = SoapTransport(std::move(settings));
}

void ProgressOutbox::sendNext() {
    if (m_reply) return;
    // The lowest POB_ID is the earliest stored, which keeps the reports in order.
    const SqlRows head = m_db.query(
        "SELECT POB_ID, POB_MESSAGE_ID, POB_OPERATION, POB_ENVELOPE FROM PROGRESS_OUTBOX "
        "ORDER BY POB_ID" + m_db.limitSql(1));
    // A failed query schedules nothing; sending resumes at the next store or start.
    if (!head.ok) return;
    if (head.isEmpty()) {
        m_delayMs = 0;
        emit emptied();
        return;
    }
    if (m_transport.needsDescription()) {
        // fetchDescription calls sendNext again once the endpoint has been read.
        fetchDescription();
        return;
    }
    // The row id is kept so that replyFinished deletes exactly this row, even if newer rows are
    // stored while it is in flight.
    m_sendingRow = head.int64(0, 0);
    m_sendingId = head.text(0, 1);
    m_sendingOperation = head.text(0, 2);
    m_reply = m_transport.post(m_network, m_sendingOperation, head.text(0, 3).toUtf8());
    if (!m_reply) {
        // No allowed address: nothing can go now; the reports wait for a corrected setting.
        retryLater(m_transport.settings().endpointProblem());
        return;
    }
    connect(m_reply, &QNetworkReply::finished, this, &ProgressOutbox::replyFinished);
}

void ProgressOutbox::retryLater(const QString& why) {
    // With the defaults, the pauses run 1000, 2000, 4000 … 64000 ms, then 120000 ms from then on.
    // They start again at 1000 ms after any answer or an empty outbox.
    m_delayMs = m_delayMs == 0 ? m_firstDelayMs : qMin(m_delayMs * 2, m_longestDelayMs);
    emit sendFailed(why, m_delayMs);
    m_retry.start(m_delayMs);
}

void ProgressOutbox::fetchDescription() {
    const QNetworkRequest request = m_transport.descriptionRequest();
    if (request.url().isEmpty()) {
        retryLater(ProgressServerSettings::addressProblem(m_transport.settings().description));
        return;
    }
    m_reply = m_network.get(request);
    connect(m_reply, &QNetworkReply::finished, this, [this] {
        // m_reply is cleared before sendNext, which would otherwise see a request in flight and
        // return. It may already be null if the reply was destroyed.
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        if (!reply) return;
        reply->deleteLater();
        QString why;
        if (m_transport.useDescription(*reply, &why))
            sendNext();
        else
            retryLater(why);  // like a server that cannot be reached: the reports wait
    });
}

void ProgressOutbox::replyFinished() {
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    if (!reply) return;
    const SoapCallResult result = SoapTransport::finish(*reply);
    reply->deleteLater();
    // No answer at all (network or transport failure): the row stays at the head.
    if (!result.answered) {
        retryLater(result.error);
        return;
    }
    // The server has the message (or refused it for good): it leaves the outbox.
    m_delayMs = 0;
    const QString id = m_sendingId;
    const QString operation = m_sendingOperation;
    m_db.command("DELETE FROM PROGRESS_OUTBOX WHERE POB_ID = ?", {m_sendingRow});
    if (result.ok)
        emit messageDelivered(id, operation);
    else
        emit messageRejected(id, operation, result.error);
    // Moves straight on to the next row; an empty table emits emptied.
    sendNext();
}

}  // namespace varnolt
