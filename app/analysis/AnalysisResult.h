// The analyser client's results and the rules that turn the engine's flat outputs into them.
//
// Everything here is a pure function over copied arrays, so the scores, spans and ranges can be
// checked without an engine. AnalysisClient (AnalysisClient.h) owns the libraries and calls these.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>
#include <functional>

#include "data/Records.h"

namespace varnolt {

class AppConfig;

// One vowel formant point, stored as (second formant, first formant).
using VowelPlotPoint = QPair<int, int>;
using VowelPlotPoints = QList<VowelPlotPoint>;

struct PhonemeResult {
    int code = 0;          // teacher side: the expected code; learner side: the heard code
    double score = 0.0;
    int start = 0;         // ms
    int end = 0;           // ms
    bool scored = false;
    VowelPlotPoints vowelPoints;
};
using PhonemeResults = QList<PhonemeResult>;

struct SyllableResult {
    QString text;
    double pitch = 0.0;
    double loudness = 0.0;
    double score = 0.0;
    int duration = 0;  // ms
    PhonemeResults phonemes;
};
using SyllableResults = QList<SyllableResult>;

struct WordResult {
    int number = 0;
    QString text;
    SyllableResults teacherSyllables;
    SyllableResults learnerSyllables;  // same length as TeacherSyllables
    int pronunciation = 0, pitch = 0, timing = 0, loudness = 0;
};
using WordResults = QList<WordResult>;

struct AnalysisResult {
    int overall = 0;
    int pronunciation = 0;
    int timing = 0;
    int pitch = 0;
    int loudness = 0;
    QString itemText;
    WordResults wordResults;
    QList<int16_t> userSamples;  // 44100 per second
    QList<int16_t> teacherWave;  // display samples, 441 per second
    QList<double> userPitch, teacherPitch;  // 0..100
    QList<double> userLoud, teacherLoud;    // one per 10 ms, 0..100
};

// The analysis score settings (configuration keys ENV_*); whole numbers as the configuration
// reader gives them.
struct ScoreSettings {
    int pitchThresh = 10, pitchMult = 10;
    int loudThresh = 10, loudMult = 10;
    int timingMs = 60, timingThresh = 10, timingMult = 10;

    // From the program's configuration (an absent key keeps its default, a value that is not a
    // whole number reads 0).
    static ScoreSettings fromConfiguration(const AppConfig& config);
};

// Syllable scores, 0..100. u is the learner's value, t the teacher's. singleSyllable: the item
// has one word with one syllable.
int pitchSyllableScore(double u, double t, bool singleSyllable, const ScoreSettings& s);
// Relative difference as for pitch, so equal loudness scores 100 whatever its level.
int loudnessSyllableScore(double u, double t, bool singleSyllable, const ScoreSettings& s);
// On durations in ms.
int timingSyllableScore(double u, double t, const ScoreSettings& s);
// (8 x pronunciation + pitch + timing) div 10.
int overallScore(int pronunciation, int pitch, int timing);

// The engine's outputs of one Analyse, copied out of the engine.
struct EngineOutput {
    bool ok = false;
    double totalScore = -1.0;
    QList<double> phonScores;  // one per expected phoneme
    QList<int> heardPhon;
    QList<int> userBnd;  // 2 x n: the n starts, then the n ends (ms)
    QList<int> expBnd;
    QList<VowelPlotPoints> userTracks;     // per vowel, points as (F2, F1)
    QList<VowelPlotPoints> teacherTracks;
    QList<double> userLoud, userPitch, teacherLoud, teacherPitch;
    double normGain = 0.0, wordStart = 0.0, wordEnd = 0.0;
};

// Flattened engine point lists (per vowel counts[v] points, each F1 then F2) as plot points.
QList<VowelPlotPoints> vowelTracksFromEngine(int vowels, const int32_t* counts,
                                              const int32_t* points);

// One phoneme score for the progress records.
struct PhonemeProgressEntry {
    int phoneme = 0;  // the expected phoneme's code
    int vowel = -1;   // the phoneme table's class for the accent: 1 vowel, 0 consonant, -1 unknown
    int pron = 0;     // truncated score
};

// The word results of an item before analysis: both syllable lists with their texts, each
// phoneme with its code and scored flag (the item's Display 1).
WordResults wordResultsFromItem(const ThemeItem& item);

// What the result building needs besides the engine's output.
struct ResultRules {
    ScoreSettings settings;
    // The phoneme table's class of a phoneme code for the analysis's accent (1 vowel, 0
    // consonant, -1 unknown).
    std::function<int(int code)> phonemeClass;
};

// Fills result (whose WordResults come from WordResultsFromItem and whose UserSamples and
// TeacherWave are set) from a successful engine output: boundaries, phoneme and syllable
// scores, vowel points, the four curves rescaled, syllable measures, word scores and the five
// scores. progress receives one entry per scored phoneme the engine reported.
void buildResult(AnalysisResult& result, const EngineOutput& output, const ResultRules& rules,
                 QList<PhonemeProgressEntry>* progress);

// Each curve mapped to 0..100 over its own range. A flat teacher curve becomes (x - min) x 100,
// a flat learner curve all 1.0.
void rescaleCurve(QList<double>& curve, bool teacher);

// ---- spans and ranges over a result --------------------------------------------------------
// A (start, end) pair in ms or in array indexes.
using Span = QPair<int, int>;

// The indexes must be valid.
Span phonemeSpan(const AnalysisResult& r, bool teacher, int word, int syllable, int phoneme);
// (first phoneme's start, largest phoneme end); (-1, -1) without phonemes.
Span syllableSpan(const AnalysisResult& r, bool teacher, int word, int syllable);
// (first syllable's start, largest of 0 and the syllables' ends); (0, 0) for a word beyond the
// list or without syllables.
Span wordSpan(const AnalysisResult& r, bool teacher, int word);
// The largest of 1 and the words' ends, minus the first word's start; 1 without words.
int speechLength(const AnalysisResult& r, bool teacher);
bool phonemeExists(const AnalysisResult& r, bool teacher, int word, int syllable, int phoneme);
// Into TeacherWave (441 per second) or UserSamples (44100 per second); word -1: the whole
// teacher wave.
Span wordSampleRange(const AnalysisResult& r, int word, bool teacher);
// Indexes into TeacherPitch or UserPitch.
Span wordPitchRange(const AnalysisResult& r, int word, bool teacher);
Span syllablePitchRange(const AnalysisResult& r, int word, int syllable, bool teacher);
// Indexes into TeacherLoud or UserLoud.
Span wordLoudnessRange(const AnalysisResult& r, int word, bool teacher);

}  // namespace varnolt
