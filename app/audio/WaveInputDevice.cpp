/*
 * Fills client buffers with captured sound in the order they were queued. open notes the format
 * and bumps m_generation. addBuffer appends (slot, pointer, size) entries, and start fetches a
 * stream from the virtual openStream, after which readStream fills the head buffer and returns
 * each full one through a queued bufferDone signal. SystemWaveInputDevice takes its stream from
 * the input chosen by m_deviceId, or else the default input: a CaptureWorker on its own thread
 * runs a QAudioSource and passes its bytes to a CaptureThreadLink on the main thread, which
 * readStream reads. A single-shot watchdog fails a stream that delivers nothing.
 */
#include "audio/WaveInputDevice.h"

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

namespace varnolt {

WaveInputDevice::WaveInputDevice(QObject* parent) : QObject(parent) {}

WaveInputDevice::~WaveInputDevice() = default;

// A call while already open succeeds and keeps the earlier format. Each real open bumps
// m_generation, which voids any bufferDone or failed notice still waiting in the event loop.
bool WaveInputDevice::open(const QAudioFormat& wanted, QString* error) {
    if (m_open) return true;
    if (!checkDevice(error)) return false;
    m_format = wanted;
    m_queue.clear();
    m_bytesStored = 0;
    m_failed = false;
    m_open = true;
    ++m_generation;
    return true;
}

bool WaveInputDevice::addBuffer(int slot, char* data, int size, QString* error) {
    if (!m_open) {
        *error = QStringLiteral("The wave input device is not open");
        return false;
    }
    m_queue.push_back({slot, data, size, 0});
    // When the queue held nothing before this push, reading had paused. Bytes that arrived
    // meanwhile may raise no further readyRead, so a read is scheduled explicitly.
    if (m_running && m_queue.size() == 1)
        QMetaObject::invokeMethod(this, &WaveInputDevice::readStream, Qt::QueuedConnection);
    return true;
}

bool WaveInputDevice::start(QString* error) {
    if (!m_open) {
        *error = QStringLiteral("The wave input device is not open");
        return false;
    }
    m_bytesStored = 0;
    m_failed = false;
    // openStream is virtual: the base hands out the source given to it, and the system subclass
    // starts a capture thread.
    QIODevice* s = openStream(m_format, error);
    if (!s) return false;
    m_stream = s;
    m_running = true;
    connect(s, &QIODevice::readyRead, this, &WaveInputDevice::readStream);
    // Bytes may already be waiting; read them once the caller has finished starting.
    QMetaObject::invokeMethod(this, &WaveInputDevice::readStream, Qt::QueuedConnection);
    return true;
}

QIODevice* WaveInputDevice::openStream(const QAudioFormat&, QString* error) {
    if (!m_givenSource || !m_givenSource->isReadable()) {
        *error = QStringLiteral("No wave input stream is available");
        return nullptr;
    }
    return m_givenSource;
}

void WaveInputDevice::closeStream() {}

// Reads only as much as the queued buffers can take: while the client holds every buffer the
// sound waits in the stream instead of being dropped, and AddBuffer resumes the reading.
void WaveInputDevice::readStream() {
    while (m_running && m_stream && !m_queue.empty()) {
        const QueuedBuffer& head = m_queue.front();
        const qint64 got = m_stream->read(head.data + head.filled, head.size - head.filled);
        if (got < 0) {
            const QString why = m_stream->errorString();
            failStream(QStringLiteral("Wave input failed: ") +
                       (why.isEmpty() ? QStringLiteral("the stream ended unexpectedly") : why));
            return;
        }
        // No bytes yet: reading resumes on the next readyRead or addBuffer.
        if (got == 0) return;
        streamDelivered();
        m_bytesStored += got;
        // Example: a 8192-byte buffer gets 4096 bytes twice and goes back after the second read; a
        // buffer that is only partly filled stays at the head.
        m_queue.front().filled += int(got);
        if (m_queue.front().filled == m_queue.front().size) returnHead();
    }
}

void WaveInputDevice::returnHead() {
    // The notice goes through the event loop, so bufferDone never fires from inside readStream or
    // reset. close leaves m_generation unchanged, so buffers returned by its reset are still
    // announced unless open runs again first.
    const QueuedBuffer head = m_queue.front();
    m_queue.pop_front();
    const quint64 gen = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, head, gen] {
            if (gen == m_generation) emit bufferDone(head.slot, head.filled);
        },
        Qt::QueuedConnection);
}

void WaveInputDevice::failStream(const QString& text) {
    // One report per open or start. Reading halts, yet queued buffers remain until reset returns
    // them.
    if (m_failed) return;
    m_failed = true;
    m_running = false;
    if (m_stream) disconnect(m_stream, nullptr, this, nullptr);
    closeStream();
    m_stream = nullptr;
    const quint64 gen = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, text, gen] {
            if (gen == m_generation) emit failed(text);
        },
        Qt::QueuedConnection);
}

bool WaveInputDevice::reset(QString*) {
    // With m_running false, any read already scheduled through the event loop returns at once.
    if (m_running) {
        m_running = false;
        if (m_stream) disconnect(m_stream, nullptr, this, nullptr);
        closeStream();
        m_stream = nullptr;
    }
    while (!m_queue.empty()) returnHead();
    return true;
}

void WaveInputDevice::close() {
    QString ignored;
    reset(&ignored);
    m_open = false;
}

// ---- the system's audio input ---------------------------------------------------------------

namespace {

// NoError and any unlisted value map to "unknown error".
QString sourceErrorText(QAudio::Error error) {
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
struct OpenAnswer {
    // Released exactly once by the worker, on success or failure. Shared ownership keeps it alive
    // when the main thread stops waiting and the worker answers afterwards.
    QSemaphore done;
    QString error;  // empty: opened
};

}  // namespace

// Lives on the capture thread: owns the sound system's source and passes its bytes on.
class CaptureWorker : public QObject {
    Q_OBJECT
  public:
    void open(const QAudioDevice& device, const QAudioFormat& format,
              const std::shared_ptr<OpenAnswer>& answer) {
        // Parented to the worker, so the source lives and dies on the capture thread.
        m_source = new QAudioSource(device, format, this);
        QIODevice* io = m_source->start();
        if (!io || m_source->error() != QAudio::NoError) {
            answer->error = QStringLiteral("Could not open the wave input device: ") +
                            sourceErrorText(m_source->error());
            answer->done.release();
            return;
        }
        // Each chunk is re-emitted as data; the receiving link is on the main thread, so the
        // signal is delivered through that thread's event loop.
        connect(io, &QIODevice::readyRead, this, [this, io] {
            const QByteArray bytes = io->readAll();
            if (!bytes.isEmpty()) emit data(bytes);
        });
        // Only a stop that carries an error is turned into a failed notice.
        connect(m_source, &QAudioSource::stateChanged, this, [this](QAudio::State state) {
            if (state == QAudio::StoppedState && m_source->error() != QAudio::NoError)
                emit failed(QStringLiteral("Wave input failed: ") +
                            sourceErrorText(m_source->error()));
        });
        answer->done.release();
    }
    void close() {
        if (m_source) m_source->stop();
        delete m_source;
        m_source = nullptr;
        // Quitting the loop fires finished, which deletes the worker and the thread.
        QThread::currentThread()->quit();
    }

  signals:
    void data(const QByteArray& bytes);
    void failed(const QString& text);

  private:
    QAudioSource* m_source = nullptr;
};

// The main thread's end: the bytes from the capture thread wait here until the device reads
// them.
class CaptureThreadLink : public QIODevice {
    Q_OBJECT
  public:
    CaptureThreadLink() { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    // Includes both the unread part of m_pending and whatever QIODevice buffers itself.
    qint64 bytesAvailable() const override { return m_pending.size() + QIODevice::bytesAvailable(); }
    void appendBytes(const QByteArray& bytes) {
        m_pending += bytes;
        // readStream is connected to readyRead, so each chunk prompts a read.
        emit readyRead();
    }

    QThread* thread = nullptr;
    CaptureWorker* worker = nullptr;
    QTimer watchdog;

  protected:
    // Copies up to max bytes from the front of m_pending and removes them; 0 when empty, which
    // readStream treats as "wait".
    qint64 readData(char* data, qint64 max) override {
        const qint64 n = std::min<qint64>(max, m_pending.size());
        std::memcpy(data, m_pending.constData(), size_t(n));
        m_pending.remove(0, n);
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    QByteArray m_pending;
};

namespace {

// Capture threads that have not ended yet (main thread only).
std::vector<QPointer<QThread>>& captureThreads() {
    // Entries become null when their thread deletes itself; they are pruned on the next open or
    // wait.
    static std::vector<QPointer<QThread>> threads;
    return threads;
}

void waitAtExit() {
    // Called as the application object is destroyed, with a total budget of 2000 ms.
    SystemWaveInputDevice::waitForCaptureThreads(2000);
}

}  // namespace

bool SystemWaveInputDevice::waitForCaptureThreads(int timeoutMs) {
    // A single deadline covers all threads, so the total wait never exceeds timeoutMs however many
    // threads are listed.
    QDeadlineTimer deadline(timeoutMs);
    bool allEnded = true;
    for (const QPointer<QThread>& thread : captureThreads())
        if (thread && !thread->wait(deadline)) allEnded = false;
    // Returns false if any thread outlived the deadline; null and finished entries are removed
    // either way.
    std::erase_if(captureThreads(),
                  [](const QPointer<QThread>& t) { return !t || t->isFinished(); });
    return allEnded;
}

SystemWaveInputDevice::SystemWaveInputDevice(QObject* parent) : WaveInputDevice(parent) {
    // Registers the exit wait once per process, on the first construction.
    static const bool kRegistered = [] {
        qAddPostRoutine(waitAtExit);
        return true;
    }();
    (void)kRegistered;
}

SystemWaveInputDevice::~SystemWaveInputDevice() {
    // Inside this destructor the call resolves to this class's closeStream, so the capture thread
    // is told to close.
    closeStream();
}

namespace {

// Picks the input whose id equals id. An empty id, or one that no listed input has, falls back to
// the system default, which is null when there is no input at all.
QAudioDevice chosenInput(const QByteArray& id) {
    if (!id.isEmpty())
        for (const QAudioDevice& device : QMediaDevices::audioInputs())
            if (device.id() == id) return device;
    return QMediaDevices::defaultAudioInput();
}

}  // namespace

bool SystemWaveInputDevice::checkDevice(QString* error) {
    // Uses the same choice as openStream, so an input that has gone falls back to the default here
    // too.
    if (!chosenInput(m_deviceId).isNull()) return true;
    *error = QStringLiteral("No wave input device is available");
    return false;
}

QIODevice* SystemWaveInputDevice::openStream(const QAudioFormat& format, QString* error) {
    // A capture thread from an earlier start is closed before a new one is made.
    closeStream();
    const QAudioDevice device = chosenInput(m_deviceId);
    if (device.isNull()) {
        *error = QStringLiteral("No wave input device is available");
        return nullptr;
    }
    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("wave input"));
    auto* worker = new CaptureWorker;
    worker->moveToThread(thread);
    // Both go once the thread has ended, whenever that is; nobody waits for it.
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    // Ended threads are pruned before the new one is noted.
    std::erase_if(captureThreads(),
                  [](const QPointer<QThread>& t) { return !t || t->isFinished(); });
    captureThreads().emplace_back(thread);

    auto answer = std::make_shared<OpenAnswer>();
    // open runs on the capture thread; this thread blocks on the semaphore for up to
    // openTimeoutMs.
    QMetaObject::invokeMethod(
        worker, [worker, device, format, answer] { worker->open(device, format, answer); });
    if (!answer->done.tryAcquire(1, openTimeoutMs)) {
        *error = QStringLiteral("Could not open the wave input device: it does not answer");
        // close queues behind open, so a late open is still followed by close on the capture
        // thread.
        QMetaObject::invokeMethod(worker, &CaptureWorker::close);
        return nullptr;
    }
    if (!answer->error.isEmpty()) {
        *error = answer->error;
        QMetaObject::invokeMethod(worker, &CaptureWorker::close);
        return nullptr;
    }

    // The link is made only after a successful open and becomes the stream that readStream reads.
    m_link = new CaptureThreadLink;
    m_link->thread = thread;
    m_link->worker = worker;
    connect(worker, &CaptureWorker::data, m_link, &CaptureThreadLink::appendBytes);
    connect(worker, &CaptureWorker::failed, this,
            [this](const QString& text) { failStream(text); });
    // The watchdog catches only a stream that never delivers: streamDelivered stops it at the
    // first read, and nothing rearms it.
    m_link->watchdog.setSingleShot(true);
    connect(&m_link->watchdog, &QTimer::timeout, this, [this] {
        failStream(QStringLiteral("Wave input failed: the device delivered no sound"));
    });
    m_link->watchdog.start(noDataTimeoutMs);
    return m_link;
}

void SystemWaveInputDevice::streamDelivered() {
    if (m_link) m_link->watchdog.stop();
}

void SystemWaveInputDevice::closeStream() {
    if (!m_link) return;
    // Keeps late data and failed signals from the closing thread away from this device and the
    // link.
    disconnect(m_link->worker, nullptr, this, nullptr);
    disconnect(m_link->worker, nullptr, m_link, nullptr);
    QMetaObject::invokeMethod(m_link->worker, &CaptureWorker::close);
    // deleteLater is used because this can run from the link's own watchdog timeout through
    // failStream.
    m_link->deleteLater();
    m_link = nullptr;
}

}  // namespace varnolt

#include "WaveInputDevice.moc"
