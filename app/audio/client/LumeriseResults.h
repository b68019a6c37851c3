// The analyser client's results and the rules that turn the engine's flat outputs into them.
//
// Everything here is a pure function over copied arrays, so the scores, spans and ranges can be
// checked without an engine. TLumeriser (THalvikDLLUnit.h) owns the libraries and calls these.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>
#include <functional>

#include "data/Records.h"

// One vowel formant point, stored as (second formant, first formant).
using TVowelPlotPoint = QPair<int, int>;
using TVowelPlotPoints = QList<TVowelPlotPoint>;

struct TPhonemeResult {
    int Code = 0;          // teacher side: the expected code; learner side: the heard code
    double Score = 0.0;
    int Start = 0;         // ms
    int End = 0;           // ms
    bool Scored = false;
    TVowelPlotPoints VowelPoints;
};
using TPhonemeResults = QList<TPhonemeResult>;

struct TSyllableResult {
    QString Text;
    double Pitch = 0.0;
    double Loudness = 0.0;
    double Score = 0.0;
    int Duration = 0;  // ms
    TPhonemeResults Phonemes;
};
using TSyllableResults = QList<TSyllableResult>;

struct TWordResult {
    int Number = 0;
    QString Text;
    TSyllableResults TeacherSyllables;
    TSyllableResults StudentSyllables;  // same length as TeacherSyllables
    int Pronunciation = 0, Pitch = 0, Timing = 0, Loudness = 0;
};
using TWordResults = QList<TWordResult>;

struct TLumeriseResult {
    int Overall = 0;
    int Pronunciation = 0;
    int Timing = 0;
    int Pitch = 0;
    int Loudness = 0;
    QString ItemText;
    TWordResults WordResults;
    QList<int16_t> UserSamples;  // 44100 per second
    QList<int16_t> TeacherWave;  // display samples, 441 per second
    QList<double> UserPitch, TeacherPitch;  // 0..100
    QList<double> UserLoud, TeacherLoud;    // one per 10 ms, 0..100
};

// The analysis score settings (configuration keys ENV_*); whole numbers as the configuration
// reader gives them.
struct TScoreSettings {
    int PitchThresh = 10, PitchMult = 10;
    int LoudThresh = 10, LoudMult = 10;
    int TimingMs = 60, TimingThresh = 10, TimingMult = 10;

    // From the program's configuration when one is loaded (an absent key keeps its default, a
    // value that is not a whole number reads 0); otherwise the defaults.
    static TScoreSettings FromConfiguration();
};

// Syllable scores, 0..100. u is the learner's value, t the teacher's. singleSyllable: the item
// has one word with one syllable.
int PitchSyllableScore(double u, double t, bool singleSyllable, const TScoreSettings& s);
// Relative difference as for pitch, so equal loudness scores 100 whatever its level.
int LoudnessSyllableScore(double u, double t, bool singleSyllable, const TScoreSettings& s);
// On durations in ms.
int TimingSyllableScore(double u, double t, const TScoreSettings& s);
// (8 x pronunciation + pitch + timing) div 10.
int OverallScore(int pronunciation, int pitch, int timing);

// The engine's outputs of one Analyse, copied out of the engine.
struct TEngineOutput {
    bool Ok = false;
    double TotalScore = -1.0;
    QList<double> PhonScores;  // one per expected phoneme
    QList<int> HeardPhon;
    QList<int> UserBnd;  // 2 x n: the n starts, then the n ends (ms)
    QList<int> ExpBnd;
    QList<TVowelPlotPoints> UserTracks;     // per vowel, points as (F2, F1)
    QList<TVowelPlotPoints> TeacherTracks;
    QList<double> UserLoud, UserPitch, TeacherLoud, TeacherPitch;
    double NormGain = 0.0, WordStart = 0.0, WordEnd = 0.0;
};

// Flattened engine point lists (per vowel counts[v] points, each F1 then F2) as plot points.
QList<TVowelPlotPoints> VowelTracksFromEngine(int vowels, const int32_t* counts,
                                              const int32_t* points);

// One phoneme score for the progress records.
struct TPhonemeProgressEntry {
    int Phoneme = 0;  // the expected phoneme's code
    int Vowel = -1;   // the phoneme table's class for the accent: 1 vowel, 0 consonant, -1 unknown
    int Pron = 0;     // truncated score
};

// The word results of an item before analysis: both syllable lists with their texts, each
// phoneme with its code and scored flag (the item's Display 1).
TWordResults WordResultsFromItem(const TThemeItem& item);

// What the result building needs besides the engine's output.
struct TResultRules {
    TScoreSettings Settings;
    // The phoneme table's class of a phoneme code for the analysis's accent (1 vowel, 0
    // consonant, -1 unknown).
    std::function<int(int code)> PhonemeClass;
};

// Fills result (whose WordResults come from WordResultsFromItem and whose UserSamples and
// TeacherWave are set) from a successful engine output: boundaries, phoneme and syllable
// scores, vowel points, the four curves rescaled, syllable measures, word scores and the five
// scores. progress receives one entry per scored phoneme the engine reported.
void BuildResult(TLumeriseResult& result, const TEngineOutput& output, const TResultRules& rules,
                 QList<TPhonemeProgressEntry>* progress);

// Each curve mapped to 0..100 over its own range. A flat teacher curve becomes (x - min) x 100,
// a flat learner curve all 1.0.
void RescaleCurve(QList<double>& curve, bool teacher);

// ---- spans and ranges over a result --------------------------------------------------------
// A (start, end) pair in ms or in array indexes.
using TSpan = QPair<int, int>;

// The indexes must be valid.
TSpan PhonemeSpan(const TLumeriseResult& r, bool teacher, int word, int syllable, int phoneme);
// (first phoneme's start, largest phoneme end); (-1, -1) without phonemes.
TSpan SyllableSpan(const TLumeriseResult& r, bool teacher, int word, int syllable);
// (first syllable's start, largest of 0 and the syllables' ends); (0, 0) for a word beyond the
// list or without syllables.
TSpan WordSpan(const TLumeriseResult& r, bool teacher, int word);
// The largest of 1 and the words' ends, minus the first word's start; 1 without words.
int SpeechLength(const TLumeriseResult& r, bool teacher);
bool PhonemeExists(const TLumeriseResult& r, bool teacher, int word, int syllable, int phoneme);
// Into TeacherWave (441 per second) or UserSamples (44100 per second); word -1: the whole
// teacher wave.
TSpan WordSampleRange(const TLumeriseResult& r, int word, bool teacher);
// Indexes into TeacherPitch or UserPitch.
TSpan WordPitchRange(const TLumeriseResult& r, int word, bool teacher);
TSpan SyllablePitchRange(const TLumeriseResult& r, int word, int syllable, bool teacher);
// Indexes into TeacherLoud or UserLoud.
TSpan WordLoudnessRange(const TLumeriseResult& r, int word, bool teacher);
