#include "screens/feedback/RecordingCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "audio/LevelMeter.h"

namespace varnolt {

// The thresholds come from readings of "How are you today?" and "morning" by a held-out synthetic
// voice (peak -3 dBFS), made worse step by step and scored by the engine against the course.
//
// Clipping: the reading amplified 1.5 times (peaks 0.5 dB over full scale) has 6-16 samples in
// flat tops, twice 57-179, eight times 2,362-5,154. The engine's scores do not show it at all
// (eight times still scores 99, loudness included), so only this check can tell the learner.
const int RecordingCheck::kMaxClippedSamples = 20;
// Level: with a microphone hiss at -75 dBFS the scores stay within 2 points down to a loudest
// 100 ms of -56 dBFS, drop from -58 dBFS (pronunciation 73 instead of 100) and the engine finds
// no speech at -60 dBFS. -50 dBFS keeps 6 dB from where the scores start to mislead.
const double RecordingCheck::kMinSpeechDbfs = -50.0;
// Noise: with white room noise the scores are unchanged while the loudest 100 ms stand 19.4 dB
// over the room, fall at 18.4 dB (95, then 91 and 84 a dB further, the word's pronunciation to 20
// at 16.4 dB) and the engine fails at 15.5 dB.
const double RecordingCheck::kMinSpeechOverRoomDb = 20.0;
// The shortest words of the course ("bed", "cat", "name") last 300 ms and more when the synthetic
// voices say them at their fastest (210 words a minute); half of that is no attempt at a word.
const int RecordingCheck::kMinSpeechMs = 150;
// Speech within 30 ms of either end: nobody starts speaking that soon after pressing Record
// (reactions take 150 ms and more), and a recording that stopped by itself ends in silence.
const int RecordingCheck::kEdgeMs = 30;

namespace {

constexpr int kFrameMs = 10;
constexpr int kWindowFrames = 10;  // 100 ms

double powerOf(double dbfs) {
    return dbfs <= LevelMeter::kSilenceDbfs ? 0.0 : std::pow(10.0, dbfs / 10.0);
}

double dbfsOf(double power) {
    return power > 0.0 ? std::max(10.0 * std::log10(power), LevelMeter::kSilenceDbfs)
                       : LevelMeter::kSilenceDbfs;
}

}  // namespace

RecordingFacts RecordingCheck::measure(const qint16* samples, qint64 count) {
    RecordingFacts facts;
    if (!samples || count <= 0) return facts;
    facts.recordedMs = int(count * 1000 / 44100);
    for (qint64 i = 0; i < count; ++i) {
        if (std::abs(int(samples[i])) < kClipLevel) continue;
        const bool before = i > 0 && std::abs(int(samples[i - 1])) >= kClipLevel;
        const bool after = i + 1 < count && std::abs(int(samples[i + 1])) >= kClipLevel;
        if (before || after) ++facts.clippedSamples;
    }
    const std::vector<LevelReading> frames = LevelMeter::measure(samples, count);
    if (frames.empty()) return facts;

    std::vector<double> levels;
    levels.reserve(frames.size());
    for (const LevelReading& f : frames) levels.push_back(f.dbfs);
    // The quietest and the loudest 100 ms, as mean power.
    double window = 0.0, quietest = -1.0, loudest = 0.0;
    for (size_t i = 0; i < levels.size(); ++i) {
        window += powerOf(levels[i]);
        if (i >= size_t(kWindowFrames)) window -= powerOf(levels[i - kWindowFrames]);
        if (i + 1 < size_t(kWindowFrames) && i + 1 < levels.size()) continue;
        const double mean = std::max(window, 0.0) / double(std::min(i + 1, size_t(kWindowFrames)));
        quietest = quietest < 0.0 ? mean : std::min(quietest, mean);
        loudest = std::max(loudest, mean);
    }
    facts.roomDbfs = std::max(dbfsOf(quietest), kQuietestRoomDbfs);
    facts.speechDbfs = dbfsOf(loudest);

    const double speech = facts.roomDbfs + kSpeechOverRoomDb;
    for (size_t i = 0; i < levels.size(); ++i) {
        if (levels[i] < speech) continue;
        if (facts.speechStartMs < 0) facts.speechStartMs = int(i) * kFrameMs;
        facts.speechEndMs = int(i + 1) * kFrameMs;
    }
    return facts;
}

RecordingProblem RecordingCheck::judge(const RecordingFacts& f) {
    if (f.speechStartMs < 0) return RecordingProblem::NoSpeech;
    if (f.clippedSamples > kMaxClippedSamples) return RecordingProblem::Clipped;
    if (f.speechDbfs < kMinSpeechDbfs) return RecordingProblem::TooQuiet;
    if (f.speechDbfs - f.roomDbfs < kMinSpeechOverRoomDb) return RecordingProblem::TooNoisy;
    if (f.speechMs() < kMinSpeechMs) return RecordingProblem::TooShort;
    if (f.speechStartMs < kEdgeMs) return RecordingProblem::CutAtStart;
    if (f.recordedMs - f.speechEndMs < kEdgeMs) return RecordingProblem::CutAtEnd;
    return RecordingProblem::None;
}

}  // namespace varnolt
