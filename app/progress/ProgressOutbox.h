// ProgressOutbox: reports for the progress server, kept in the local database until the server
// has answered them. A report is stored first and sent afterwards, oldest first, one at a time;
// while the server cannot be reached the head waits and is tried again after a growing pause.
// Every report carries a message id of its own, so a report whose answer was lost and is sent
// again is still stored once. Progress made while the server was away thus reaches it later,
// also across a restart of the program.
//
// Lives on the thread of its database (the GUI thread); nothing here waits for the network.
// enqueue may be called from any thread: a report made elsewhere is held in memory and stored
// by the outbox's own thread at once (at the latest when the outbox is destroyed).
#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QDateTime>
#include <QList>
#include <QTimer>

#include <mutex>

#include "progress/SoapTransport.h"


namespace varnolt {

class Database;

class ProgressOutbox : public QObject {
    Q_OBJECT
  public:
    ProgressOutbox(Database& database, ProgressServerSettings settings,
                   QObject* parent = nullptr);
    ~ProgressOutbox() override;

    // Stores the report and starts sending when idle. On another thread the report is handed
    // over and stored by the outbox's thread; the result is then true.
    bool enqueue(const SoapElement& operation);
    // Starts sending what is stored (reports left from an earlier run included).
    void start();
    int pendingCount();
    bool isSending() const { return m_reply != nullptr; }

    // The pause after the first failure, doubled after each further one up to the longest.
    void setRetryDelays(int firstMs, int longestMs);
    // New settings (a changed group key or address) apply from the next message on.
    void setSettings(ProgressServerSettings settings);

  signals:
    void messageDelivered(const QString& messageId, const QString& operation);
    // A message the server refused with a fault: dropped, as sending it again cannot help.
    void messageRejected(const QString& messageId, const QString& operation, const QString& why);
    // A try failed; the message stays and is tried again after retryInMs.
    void sendFailed(const QString& why, int retryInMs);
    void emptied();

  private:
    bool storeHandedOver();
    bool store(const QString& id, const QString& operation, const QByteArray& envelope,
               const QDateTime& queued);
    void sendNext();
    void replyFinished();
    // Reads the service description the settings name; sending goes on when it was read.
    void fetchDescription();
    // The head waits: a growing pause, then it is tried again.
    void retryLater(const QString& why);

    Database& m_db;
    SoapTransport m_transport;
    QNetworkAccessManager m_network;
    QPointer<QNetworkReply> m_reply;
    qint64 m_sendingRow = -1;
    QString m_sendingId;
    QString m_sendingOperation;
    QTimer m_retry;
    int m_firstDelayMs = 1000;
    int m_longestDelayMs = 120000;
    int m_delayMs = 0;

    struct HandedOver {
        QString id;
        QString operation;
        QByteArray envelope;
        QDateTime queued;
    };
    std::mutex m_handOverMutex;
    QList<HandedOver> m_handedOver;
};

}  // namespace varnolt
