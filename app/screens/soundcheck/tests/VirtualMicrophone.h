// Sound for the virtual microphone of the test sound server (CTest fixture varnolt_pulse): what
// is played into the null sink "vsink" is what the default input "vmic" records. A room's noise
// plays in a loop for the whole test; a voice plays once on top of it.
#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QThread>

#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/LevelMeter.h"
#include "audio/SampleFiles.h"

namespace varnolt {

// White noise with the given RMS level (dBFS), the same every run.
inline std::vector<qint16> roomNoise(int count, double dbfs) {
    const double amplitude = std::sqrt(3.0) * 32768.0 * std::pow(10.0, dbfs / 20.0);
    std::vector<qint16> s(size_t(count), 0);
    std::uint32_t state = 12345u;
    for (qint16& x : s) {
        state = state * 1664525u + 1013904223u;
        x = qint16(std::lround(amplitude * (double(state >> 8) / double(1 << 24) * 2.0 - 1.0)));
    }
    return s;
}

// A voice-like sound: a 140 Hz tone rich in harmonics, rising and falling four times a second
// like syllables.
inline std::vector<qint16> voiceShape(int count) {
    std::vector<qint16> s(size_t(count), 0);
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / 44100.0;
        double v = 0.0;
        for (int h = 1; h <= 20; ++h) v += std::sin(2.0 * M_PI * 140.0 * h * t) / h;
        const double envelope = 0.25 + 0.75 * std::pow(std::sin(M_PI * 4.0 * t), 2.0);
        s[size_t(i)] = qint16(std::lround(4000.0 * envelope * v));
    }
    return s;
}

// The largest and the mean level (LevelMeter units) of a sound's 10 ms frames.
inline int largestLevel(const std::vector<qint16>& s) {
    int largest = 0;
    for (const LevelReading& f : LevelMeter::measure(s.data(), qint64(s.size())))
        largest = std::max(largest, f.level);
    return largest;
}
inline double meanLevel(const std::vector<qint16>& s) {
    const std::vector<LevelReading> frames = LevelMeter::measure(s.data(), qint64(s.size()));
    double sum = 0;
    for (const LevelReading& f : frames) sum += f.level;
    return frames.empty() ? 0.0 : sum / double(frames.size());
}

// The sound scaled so that its loudest frame measures the given level (the level unit is
// 20 x log10 of a power: a gain g moves it by 40 x log10(g)).
inline std::vector<qint16> scaledToLevel(std::vector<qint16> s, int level) {
    const double gain = std::pow(10.0, double(level - largestLevel(s)) / 40.0);
    for (qint16& x : s) x = qint16(std::clamp(std::lround(x * gain), -32767L, 32767L));
    return s;
}

class VirtualMicrophone {
  public:
    ~VirtualMicrophone() { stop(); }

    // Plays the room in a loop from now on.
    bool startRoom(const QString& file, const std::vector<qint16>& noise) {
        if (!writeLearnerWave(file, int(noise.size()), noise.data())) return false;
        m_roomOn = true;
        const QStringList args{QStringLiteral("-d"), QStringLiteral("vsink"), file};
        QObject::connect(&m_room, &QProcess::finished, [this, args] {
            if (m_roomOn) m_room.start(QStringLiteral("paplay"), args);
        });
        m_room.start(QStringLiteral("paplay"), args);
        if (!m_room.waitForStarted(5000)) return false;
        QThread::msleep(300);
        return true;
    }
    // Plays a sound once, on top of the room; returns at once.
    bool say(const QString& file, const std::vector<qint16>& sound) {
        if (!writeLearnerWave(file, int(sound.size()), sound.data())) return false;
        m_voice.start(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("vsink"), file});
        return m_voice.waitForStarted(5000);
    }
    // Waits until the sound given to say() has played out.
    bool waitUntilSaid(int limitMs = 10000) {
        if (m_voice.state() == QProcess::NotRunning) return true;
        return m_voice.waitForFinished(limitMs);
    }
    void stop() {
        m_roomOn = false;
        for (QProcess* p : {&m_room, &m_voice}) {
            p->kill();
            p->waitForFinished(5000);
        }
    }

  private:
    QProcess m_room;
    QProcess m_voice;
    bool m_roomOn = false;
};

}  // namespace varnolt
