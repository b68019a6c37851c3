// The teacher's word data of one recording, made by the engine's own code: the same front end,
// cut, normalisation, high-pass, real-time pitch candidates, formant tracker, pitch track and
// loudness curve that turn a learner's recording into the learner's tracks. The one difference
// is where the utterance and its phonemes lie: for the teacher they come from the synthesiser
// (the first phoneme's start to the last phoneme's end), for the learner from word detection
// and segmentation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "containers.h"
#include "pronunciation.h"

namespace lumerise {
class LumeriseEngine;
}

namespace varnolt::coursebuilder {

struct TeacherWordData {
    lumerise::IMat phoneme;     // 2 rows: codes then -100; boundaries in ms, first 0
    lumerise::IMat3D formants;  // planes F1, F2; one row per time point, one column per vowel
    lumerise::Vec loud;         // dB per 10 ms
    lumerise::Vec pitch;        // Hz per 2 ms
};

// Computes the word data of a recording (16-bit, 44100 Hz) whose phonemes are phones (spans in
// samples of pcm, end to end). The engine must hold the models of the voice's gender. Raises
// lumerise::EngineError (with the engine's text) when a stage fails.
TeacherWordData teacherWordData(const lumerise::LumeriseEngine& engine,
                                const std::vector<int16_t>& pcm, const std::vector<Phone>& phones);

// The combined word file "<key>_all.dat": a header of six counts, each followed by a tab, then
// the four sections back to back.
std::string combinedWordText(const TeacherWordData& data);

// The display samples of pcm[begin, end): 441 per second, each the sample of largest magnitude
// of its 100-sample block, as headerless little-endian 16-bit values (the ".spt" file).
std::string displaySampleBytes(const std::vector<int16_t>& pcm, int64_t begin, int64_t end);

// A RIFF PCM wave file (16-bit mono, 44-byte header) of pcm.
std::string waveBytes(const std::vector<int16_t>& pcm, int sampleRate);

}  // namespace varnolt::coursebuilder
