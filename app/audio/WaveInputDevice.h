// WaveInputDevice: the wave-input "driver" under the capture component. The component hands it
// buffers; bytes read from a capture stream fill the queued buffers in order, and each full buffer
// comes back to the component through BufferDone, always by a queued call on the device's thread
// (the main thread), never from inside AddBuffer or Reset. A reset returns every queued
// buffer, the first one holding whatever was recorded into it.
//
// The base class reads its stream from any QIODevice given with SetSource, which is how tests
// feed known bytes or a stream that fails. SystemWaveInputDevice takes the stream from the system's
// default audio input.
#pragma once

#include <QAudioFormat>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>

class QIODevice;

namespace varnolt {

class WaveInputDevice : public QObject {
    Q_OBJECT
  public:
    explicit WaveInputDevice(QObject* parent = nullptr);
    ~WaveInputDevice() override;

    // The stream the base class reads (not owned). Must be open for reading before Start.
    void setSource(QIODevice* source) { m_givenSource = source; }

    bool open(const QAudioFormat& format, QString* error);
    bool isOpen() const { return m_open; }
    // Queues a buffer of size bytes; false when the device is not open.
    bool addBuffer(int slot, char* data, int size, QString* error);
    bool start(QString* error);
    // Stops the stream and returns every queued buffer (BufferDone tells how much of each was
    // filled).
    bool reset(QString* error);
    void close();
    // Samples stored into buffers since Start.
    qint64 position() const { return m_bytesStored / 2; }
    int queuedBuffers() const { return int(m_queue.size()); }

  signals:
    // A buffer is back from the device: full, or (after a reset) partly filled or empty.
    void bufferDone(int slot, int bytesRecorded);
    // The stream failed while capturing; text says why. Capture stops at the failure.
    void failed(const QString& text);

  protected:
    // Whether there is a device to open at all; false with error set when not.
    virtual bool checkDevice(QString*) { return true; }
    // Opens the stream that delivers the captured bytes; null with error set when it cannot.
    virtual QIODevice* openStream(const QAudioFormat& format, QString* error);
    virtual void closeStream();
    // The stream failed: stop reading and report it once.
    void failStream(const QString& text);
    // Tells that the stream has delivered something (used by the watchdog of subclasses).
    virtual void streamDelivered() {}

  private:
    struct QueuedBuffer {
        int slot;
        char* data;
        int size;
        int filled;
    };
    void readStream();
    void returnHead();

    QIODevice* m_givenSource = nullptr;
    QPointer<QIODevice> m_stream;
    QAudioFormat m_format;
    std::deque<QueuedBuffer> m_queue;
    qint64 m_bytesStored = 0;
    bool m_open = false;
    bool m_running = false;
    bool m_failed = false;
    // Changes at every Open, so that buffers and failures of an earlier capture that are still
    // on their way never reach a later one.
    quint64 m_generation = 0;
};

// The system's default audio input through Qt Multimedia. The sound system is driven from a
// capture thread of its own, because opening or closing a stream can block for good (a
// suspended input never becomes ready): the main thread waits at most OpenTimeoutMs for the
// stream to open, and a device that then delivers nothing within NoDataTimeoutMs fails, so a
// capture never hangs. A thread stuck in the sound system is left to end on its own.
class CaptureThreadLink;

class SystemWaveInputDevice : public WaveInputDevice {
    Q_OBJECT
  public:
    explicit SystemWaveInputDevice(QObject* parent = nullptr);
    ~SystemWaveInputDevice() override;

    int openTimeoutMs = 3000;
    int noDataTimeoutMs = 3000;

    // The input to capture from, by the sound system's device id; empty, or an id no longer
    // present, takes the system's default input.
    void setDeviceId(const QByteArray& id) { m_deviceId = id; }
    QByteArray deviceId() const { return m_deviceId; }

    // Waits up to timeoutMs for capture threads that are still ending; true when none is left.
    // Runs by itself when the application object goes away, so that no thread is still inside
    // the sound system while the program's statics are torn down.
    static bool waitForCaptureThreads(int timeoutMs);

  protected:
    bool checkDevice(QString* error) override;
    QIODevice* openStream(const QAudioFormat& format, QString* error) override;
    void closeStream() override;
    void streamDelivered() override;

  private:
    CaptureThreadLink* m_link = nullptr;
    QByteArray m_deviceId;
};

}  // namespace varnolt
