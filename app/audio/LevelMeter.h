// LevelMeter: cuts a stream of 44100 Hz 16-bit samples into 10 ms frames (441 samples) and
// measures each, however the stream arrives in buffers. A frame carries two measures:
//   - level: the recorder's own unit, trunc(20 × log10(mean squared difference between
//     neighbouring samples)), the unit the configured speech threshold is stored in (roughly two
//     units per dB; white noise at -60 dBFS measures 66, the voiced part of speech 100-125);
//   - dbfs: the frame's RMS in dB relative to full scale, which is what the learner's level bar
//     shows and what the recording check judges; -100 stands for digital silence.
#pragma once

#include <QtGlobal>

#include <vector>

namespace varnolt {

struct LevelReading {
    int level = 0;
    double dbfs = -100.0;
    int peak = 0;  // the largest absolute sample
};

class LevelMeter {
  public:
    static constexpr int kFrameSamples = 441;
    static constexpr double kSilenceDbfs = -100.0;

    // Adds count samples; the frames they complete, in order.
    std::vector<LevelReading> add(const qint16* samples, int count);
    void reset();

    // The frames of a whole recording (a last partial frame is dropped).
    static std::vector<LevelReading> measure(const qint16* samples, qint64 count);

  private:
    double m_sumSquares = 0.0;
    double m_sumDifferences = 0.0;
    int m_count = 0;
    int m_previous = 0;
    int m_peak = 0;
};

}  // namespace varnolt
