/*
 * Captures sound into buffers that a client queues and gets back when they are full. Open notes
 * the format and bumps a generation counter. AddBuffer queues (slot, pointer, size) entries, and
 * Start obtains a stream from the virtual openStream. readStream then fills the head of the queue
 * in order and hands each full buffer back through a queued BufferDone signal. TQtWaveInDevice
 * builds that stream from the system's default input: a TCaptureWorker on its own thread runs a
 * QAudioSource and sends its bytes as Data signals to a TCaptureThreadLink on the main thread,
 * which readStream reads, while a watchdog fails a stream that never delivers.
 */
#include "audio/TWaveInDevice.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QIODevice>
#include <QMediaDevices>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <memory>

TWaveInDevice::TWaveInDevice(QObject* parent) : QObject(parent) {}

TWaveInDevice::~TWaveInDevice() = default;

// A second Open while already open returns true and keeps the first format. Each real open bumps
// generation, so BufferDone and Failed notices queued before it are dropped when they arrive.
bool TWaveInDevice::Open(const QAudioFormat& wanted, QString* error) {
    if (open) return true;
    if (!checkDevice(error)) return false;
    format = wanted;
    queue.clear();
    bytesStored = 0;
    failed = false;
    open = true;
    ++generation;
    return true;
}

bool TWaveInDevice::AddBuffer(int slot, char* data, int size, QString* error) {
    if (!open) {
        *error = QStringLiteral("The wave input device is not open");
        return false;
    }
    queue.push_back({slot, data, size, 0});
    // A queue of one means reading had stopped for lack of a buffer. Bytes already waiting in the
    // stream may raise no new readyRead, so a read is scheduled here.
    if (running && queue.size() == 1)
        QMetaObject::invokeMethod(this, &TWaveInDevice::readStream, Qt::QueuedConnection);
    return true;
}

bool TWaveInDevice::Start(QString* error) {
    if (!open) {
        *error = QStringLiteral("The wave input device is not open");
        return false;
    }
    // Start clears the byte count and the failure flag but keeps the queue, so buffers added
    // between Open and Start are the first to be filled.
    bytesStored = 0;
    failed = false;
    QIODevice* s = openStream(format, error);
    if (!s) return false;
    stream = s;
    running = true;
    connect(s, &QIODevice::readyRead, this, &TWaveInDevice::readStream);
    // Bytes may already be waiting; read them once the caller has finished starting.
    QMetaObject::invokeMethod(this, &TWaveInDevice::readStream, Qt::QueuedConnection);
    return true;
}

QIODevice* TWaveInDevice::openStream(const QAudioFormat&, QString* error) {
    if (!givenSource || !givenSource->isReadable()) {
        *error = QStringLiteral("No wave input stream is available");
        return nullptr;
    }
    return givenSource;
}

void TWaveInDevice::closeStream() {}

// Reads only as much as the queued buffers can take: while the client holds every buffer the
// sound waits in the stream instead of being dropped, and AddBuffer resumes the reading.
void TWaveInDevice::readStream() {
    while (running && stream && !queue.empty()) {
        const QueuedBuffer& head = queue.front();
        const qint64 got = stream->read(head.data + head.filled, head.size - head.filled);
        if (got < 0) {
            const QString why = stream->errorString();
            failStream(QStringLiteral("Wave input failed: ") +
                       (why.isEmpty() ? QStringLiteral("the stream ended unexpectedly") : why));
            return;
        }
        // Nothing is waiting yet; the next readyRead or AddBuffer resumes the reading.
        if (got == 0) return;
        // A hook for subclasses; the system device uses it to stop its no-sound watchdog.
        streamDelivered();
        bytesStored += got;
        queue.front().filled += int(got);
        // Example: an 8192-byte buffer read as 3000 bytes and then 5192 bytes is handed back after
        // the second read; until then it stays at the head, partly filled.
        if (queue.front().filled == queue.front().size) returnHead();
    }
}

void TWaveInDevice::returnHead() {
    // The buffer leaves the queue at once but is announced later through the event loop, so
    // BufferDone never runs inside readStream or Reset. Close does not change the generation, so
    // notices from its Reset still arrive unless Open runs first.
    const QueuedBuffer head = queue.front();
    queue.pop_front();
    const quint64 gen = generation;
    QMetaObject::invokeMethod(
        this,
        [this, head, gen] {
            if (gen == generation) emit BufferDone(head.slot, head.filled);
        },
        Qt::QueuedConnection);
}

void TWaveInDevice::failStream(const QString& text) {
    // Only the first failure after an Open or Start is reported. Reading stops, but the queued
    // buffers stay queued until Reset hands them back.
    if (failed) return;
    failed = true;
    running = false;
    if (stream) disconnect(stream, nullptr, this, nullptr);
    closeStream();
    stream = nullptr;
    const quint64 gen = generation;
    QMetaObject::invokeMethod(
        this,
        [this, text, gen] {
            if (gen == generation) emit Failed(text);
        },
        Qt::QueuedConnection);
}

bool TWaveInDevice::Reset(QString*) {
    // Clearing running first makes any read still scheduled through the event loop do nothing.
    if (running) {
        running = false;
        if (stream) disconnect(stream, nullptr, this, nullptr);
        closeStream();
        stream = nullptr;
    }
    while (!queue.empty()) returnHead();
    return true;
}

void TWaveInDevice::Close() {
    QString ignored;
    Reset(&ignored);
    open = false;
}

// ---- the system's audio input ---------------------------------------------------------------

namespace {

// NoError and any value not listed give "unknown error".
QString SourceErrorText(QAudio::Error error) {
    switch (error) {
        case QAudio::OpenError:
            return QStringLiteral("the wave input device could not be opened");
        case QAudio::IOError:
            return QStringLiteral("reading from the wave input device failed");
        case QAudio::UnderrunError:
            return QStringLiteral("the wave input device stopped delivering");
        case QAudio::FatalError:
            return QStringLiteral("the wave input device is not usable");
        case QAudio::NoError:
            break;
    }
    return QStringLiteral("unknown error");
}

// The answer to an open, shared by the capture thread and the main thread that waits for it.
struct TOpenAnswer {
    // The worker releases it once on either outcome. It is shared-owned because the main thread
    // may give up after its timeout while the worker still writes the answer later.
    QSemaphore done;
    QString error;  // empty: opened
};

}  // namespace

// Lives on the capture thread: owns the sound system's source and passes its bytes on.
class TCaptureWorker : public QObject {
    Q_OBJECT
  public:
    void Open(const QAudioDevice& device, const QAudioFormat& format,
              const std::shared_ptr<TOpenAnswer>& answer) {
        // The source is a child of the worker, so it is created, used and deleted on the capture
        // thread.
        source = new QAudioSource(device, format, this);
        QIODevice* io = source->start();
        if (!io || source->error() != QAudio::NoError) {
            answer->error = QStringLiteral("Could not open the wave input device: ") +
                            SourceErrorText(source->error());
            answer->done.release();
            return;
        }
        // The link lives on the main thread, so each chunk read here reaches it through the main
        // thread's event loop.
        connect(io, &QIODevice::readyRead, this, [this, io] {
            const QByteArray bytes = io->readAll();
            if (!bytes.isEmpty()) emit Data(bytes);
        });
        // Only a stop that carries an error is reported; a plain stop says nothing.
        connect(source, &QAudioSource::stateChanged, this, [this](QAudio::State state) {
            if (state == QAudio::StoppedState && source->error() != QAudio::NoError)
                emit Failed(QStringLiteral("Wave input failed: ") +
                            SourceErrorText(source->error()));
        });
        answer->done.release();
    }
    void Close() {
        if (source) source->stop();
        delete source;
        source = nullptr;
        // Ending the thread's loop lets its finished signal delete the worker and the thread.
        QThread::currentThread()->quit();
    }

  signals:
    void Data(const QByteArray& bytes);
    void Failed(const QString& text);

  private:
    QAudioSource* source = nullptr;
};

// The main thread's end: the bytes from the capture thread wait here until the device reads
// them.
class TCaptureThreadLink : public QIODevice {
    Q_OBJECT
  public:
    TCaptureThreadLink() { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    // Counts the bytes not yet read out of pending together with any QIODevice still holds in its
    // own buffer.
    qint64 bytesAvailable() const override { return pending.size() + QIODevice::bytesAvailable(); }
    void Append(const QByteArray& bytes) {
        // Each append raises readyRead, which Start connected to readStream.
        pending += bytes;
        emit readyRead();
    }

    QThread* thread = nullptr;
    TCaptureWorker* worker = nullptr;
    QTimer watchdog;

  protected:
    // Copies at most max bytes from the front of pending; with nothing pending it returns 0, which
    // readStream takes as a cue to wait.
    qint64 readData(char* data, qint64 max) override {
        const qint64 n = std::min<qint64>(max, pending.size());
        std::memcpy(data, pending.constData(), size_t(n));
        pending.remove(0, n);
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    QByteArray pending;
};

namespace {

// Capture threads that have not ended yet (main thread only).
std::vector<QPointer<QThread>>& CaptureThreads() {
    // A QPointer turns null once its thread has deleted itself, so entries for ended threads do no
    // harm and are pruned later.
    static std::vector<QPointer<QThread>> threads;
    return threads;
}

void WaitAtExit() {
    TQtWaveInDevice::WaitForCaptureThreads(2000);
}

}  // namespace

bool TQtWaveInDevice::WaitForCaptureThreads(int timeoutMs) {
    // One deadline serves every thread, so the whole wait stays within timeoutMs: with three
    // threads and 2000 ms, the later threads get only what the earlier ones left.
    QDeadlineTimer deadline(timeoutMs);
    bool allEnded = true;
    for (const QPointer<QThread>& thread : CaptureThreads())
        if (thread && !thread->wait(deadline)) allEnded = false;
    // The result is false when any thread was still running at the deadline.
    std::erase_if(CaptureThreads(),
                  [](const QPointer<QThread>& t) { return !t || t->isFinished(); });
    return allEnded;
}

TQtWaveInDevice::TQtWaveInDevice(QObject* parent) : TWaveInDevice(parent) {
    // The post routine is registered once per process, on the first construction.
    static const bool registered = [] {
        qAddPostRoutine(WaitAtExit);
        return true;
    }();
    (void)registered;
}

TQtWaveInDevice::~TQtWaveInDevice() {
    closeStream();
}

bool TQtWaveInDevice::checkDevice(QString* error) {
    // Checked again in openStream, since the input may have gone between Open and Start.
    if (!QMediaDevices::defaultAudioInput().isNull()) return true;
    *error = QStringLiteral("No wave input device is available");
    return false;
}

QIODevice* TQtWaveInDevice::openStream(const QAudioFormat& format, QString* error) {
    // Any capture thread left from an earlier start is told to close before a new one is made.
    closeStream();
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) {
        *error = QStringLiteral("No wave input device is available");
        return nullptr;
    }
    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("wave input"));
    auto* worker = new TCaptureWorker;
    worker->moveToThread(thread);
    // Both go once the thread has ended, whenever that is; nobody waits for it.
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    std::erase_if(CaptureThreads(),
                  [](const QPointer<QThread>& t) { return !t || t->isFinished(); });
    CaptureThreads().emplace_back(thread);

    auto answer = std::make_shared<TOpenAnswer>();
    // The worker is on another thread, so Open runs there while this thread blocks on the
    // semaphore for up to OpenTimeoutMs.
    QMetaObject::invokeMethod(
        worker, [worker, device, format, answer] { worker->Open(device, format, answer); });
    if (!answer->done.tryAcquire(1, OpenTimeoutMs)) {
        *error = QStringLiteral("Could not open the wave input device: it does not answer");
        // Close is queued behind Open, so even an Open that answers after the timeout is followed
        // by Close on the capture thread.
        QMetaObject::invokeMethod(worker, &TCaptureWorker::Close);
        return nullptr;
    }
    if (!answer->error.isEmpty()) {
        *error = answer->error;
        QMetaObject::invokeMethod(worker, &TCaptureWorker::Close);
        return nullptr;
    }

    link = new TCaptureThreadLink;
    link->thread = thread;
    link->worker = worker;
    connect(worker, &TCaptureWorker::Data, link, &TCaptureThreadLink::Append);
    connect(worker, &TCaptureWorker::Failed, this,
            [this](const QString& text) { failStream(text); });
    // Fails the stream when no bytes arrive within NoDataTimeoutMs of opening. streamDelivered
    // stops it on the first read, and nothing starts it again.
    link->watchdog.setSingleShot(true);
    connect(&link->watchdog, &QTimer::timeout, this, [this] {
        failStream(QStringLiteral("Wave input failed: the device delivered no sound"));
    });
    link->watchdog.start(NoDataTimeoutMs);
    return link;
}

void TQtWaveInDevice::streamDelivered() {
    if (link) link->watchdog.stop();
}

void TQtWaveInDevice::closeStream() {
    if (!link) return;
    // Late Data and Failed signals from the closing thread can then no longer reach this device or
    // the link.
    disconnect(link->worker, nullptr, this, nullptr);
    disconnect(link->worker, nullptr, link, nullptr);
    QMetaObject::invokeMethod(link->worker, &TCaptureWorker::Close);
    // The link is deleted later rather than now, because this can run from its own watchdog
    // timeout through failStream.
    link->deleteLater();
    link = nullptr;
}

#include "TWaveInDevice.moc"
