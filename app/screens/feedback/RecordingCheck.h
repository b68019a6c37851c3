// RecordingCheck: whether a finished recording can be scored fairly. The engine scores whatever
// it is given: a click, a distorted shout or a voice buried in noise come back with confident
// numbers. The check measures the recording in 10 ms frames and names the first problem found,
// so that the learner gets a hint he can act on instead of scores that mean nothing.
//
// How it measures: the room is the quietest 100 ms (every recording starts with the room, and one
// that stopped by itself ends in 0.8 s of it); a frame is speech when it stands 10 dB over the
// room; the speech runs from the first speech frame to the last; its level is the loudest 100 ms.
#pragma once

#include <QtGlobal>

namespace varnolt {

enum class RecordingProblem {
    None,
    NoSpeech,    // nothing stands out of the room
    Clipped,     // the input was overdriven: the waveform's tops are cut flat
    TooQuiet,    // the voice is so low that the analysis works on the noise of the input
    TooNoisy,    // the voice stands too little over the room
    TooShort,    // too little speech to say anything about timing or pitch
    CutAtStart,  // the recording began while the learner was already speaking
    CutAtEnd,    // it ended while he was still speaking
};

struct RecordingFacts {
    int recordedMs = 0;
    double roomDbfs = -100.0;
    double speechDbfs = -100.0;  // the loudest 100 ms
    int speechStartMs = -1;      // -1: no speech frame
    int speechEndMs = -1;        // the end of the last speech frame
    int clippedSamples = 0;      // samples in flat tops at full scale
    int speechMs() const { return speechStartMs < 0 ? 0 : speechEndMs - speechStartMs; }
};

class RecordingCheck {
  public:
    // A frame counts as speech this far over the room.
    static constexpr double kSpeechOverRoomDb = 10.0;
    // Below this the room is taken to be this quiet (digital silence from a muted input would
    // otherwise make every hiss speech).
    static constexpr double kQuietestRoomDbfs = -80.0;
    // A sample this close to full scale that has a neighbour as close counts as clipped.
    static constexpr int kClipLevel = 32700;
    // The thresholds; why each is where it is stands beside its definition.
    static const int kMaxClippedSamples;
    static const double kMinSpeechDbfs;
    static const double kMinSpeechOverRoomDb;
    static const int kMinSpeechMs;
    static const int kEdgeMs;

    static RecordingFacts measure(const qint16* samples, qint64 count);
    static RecordingProblem judge(const RecordingFacts& facts);
    static RecordingProblem check(const qint16* samples, qint64 count) {
        return judge(measure(samples, count));
    }
};

}  // namespace varnolt
