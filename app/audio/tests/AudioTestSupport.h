// Helpers shared by the audio tests: a scripted input stream, waiting on the event loop, tones
// and message capture.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QIODevice>
#include <QString>
#include <QThread>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace varnolt {

// An input stream whose bytes the test pushes; after FailAfter(n) it answers a read error once
// n bytes have been read, as a sound card that drops out would.
class ScriptedStream : public QIODevice {
  public:
    ScriptedStream() { open(QIODevice::ReadOnly); }
    void push(const QByteArray& bytes) {
        m_pending += bytes;
        emit readyRead();
    }
    void failAfter(qint64 bytes) { m_failAt = bytes; }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_pending.size() + QIODevice::bytesAvailable(); }

  protected:
    qint64 readData(char* data, qint64 max) override {
        if (m_failAt >= 0 && m_readSoFar >= m_failAt) {
            setErrorString(QStringLiteral("the sound card was unplugged"));
            return -1;
        }
        qint64 n = std::min<qint64>(max, m_pending.size());
        if (m_failAt >= 0) n = std::min(n, m_failAt - m_readSoFar);
        std::memcpy(data, m_pending.constData(), size_t(n));
        m_pending.remove(0, n);
        m_readSoFar += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    QByteArray m_pending;
    qint64 m_readSoFar = 0;
    qint64 m_failAt = -1;
};

// Runs the event loop until done() holds or the deadline passes; the deadline only keeps a
// broken build from hanging, the tests never depend on it.
inline bool pumpUntil(const std::function<bool()>& done, int deadlineMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > deadlineMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Lets every queued call that is already posted run.
inline void drain() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

// Samples whose value is their index (mod 30000), so any lost or doubled byte shows.
inline std::vector<qint16> ramp(int first, int count) {
    std::vector<qint16> s(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) s[size_t(i)] = qint16((first + i) % 30000);
    return s;
}

inline QByteArray bytes(const std::vector<qint16>& s) {
    return QByteArray(reinterpret_cast<const char*>(s.data()), qsizetype(s.size() * 2));
}

inline std::vector<qint16> makeTone(double hz, double amplitude, int count, int rate = 44100) {
    std::vector<qint16> s(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        s[size_t(i)] = qint16(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate)));
    return s;
}

// Why the private test sound server (the CTest fixture varnolt_pulse) is not there, or empty
// when it is.
inline QString testSoundServerMissing() {
    const QString dir = qEnvironmentVariable("VARNOLT_TEST_PULSE_DIR");
    if (dir.isEmpty())
        return "VARNOLT_TEST_PULSE_DIR is not set (run the tests through ctest, which starts the "
               "test sound server)";
    if (QFile::exists(dir + "/ready")) return {};
    QFile why(dir + "/unavailable");
    return why.open(QIODevice::ReadOnly) ? QString::fromUtf8(why.readAll()).trimmed()
                                         : "the test sound server was not started in " + dir;
}

}  // namespace varnolt
