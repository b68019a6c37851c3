/*
 * Turns the engine's flat outputs into per-word, per-syllable and per-phoneme results and the five
 * scores, and maps millisecond spans to sample, pitch and loudness indexes. wordResultsFromItem
 * builds the word structure from the item with matching teacher and learner syllables. buildResult
 * then fills boundaries and phoneme scores in item order, rescales the four curves to 0..100,
 * measures each syllable's pitch and loudness, and scores the learner's syllables against the
 * teacher's before averaging per word and over words. The span and range functions read the built
 * result, so they give meaningful values only after buildResult.
 */
#include "AnalysisResult.h"

#include <algorithm>
#include <cmath>

#include "config/AppConfig.h"

namespace varnolt {

namespace {

// A score as a whole number 0..100: limited first (so no out-of-range real reaches the integer
// conversion), then truncated toward zero. The small allowance keeps a result such as 80 that
// binary fractions give as 79.999... at 80.
int limitedScore(double value) {
    // 79.9999999999 becomes 80.0000000009 and then 80; -0.5 gives 0; 150 gives 100.
    value += 1e-9;
    if (!(value >= 0.0)) return 0;  // also NaN
    if (value > 100.0) return 100;
    return static_cast<int>(value);
}

// 100 - max(|1 - u / t| - thresh / 100, 0) x mult / 100, worked in hundredths.
double relativeScore(double u, double t, int thresh, int mult) {
    // t must be nonzero; every caller returns 100 first when t is 0. Example u 90, t 100, thresh
    // 5, mult 200: percent 10, (10 - 5) x 200 / 10000 = 0.1, result 99.9.
    const double percent = 100.0 * std::abs(t - u) / std::abs(t);
    return 100.0 - std::max(percent - thresh, 0.0) * mult / 10000.0;
}

int configInteger(const AppConfig& config, const char* key, int defaultValue) {
    // The sentinel tells a missing key (the default) from a present one; present but not a number
    // gives 0, so "abc" gives 0 and " 12 " gives 12.
    const QString sentinel = QStringLiteral("\x01");
    const QString text = config.configString(QString::fromLatin1(key), sentinel);
    if (text == sentinel) return defaultValue;
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

// Halves rounded up.
int roundHalfUp(double value) { return static_cast<int>(std::floor(value + 0.5)); }

const SyllableResults& sideSyllables(const WordResult& w, bool teacher) {
    return teacher ? w.teacherSyllables : w.learnerSyllables;
}

double mean(const QList<double>& values) {
    // An empty list averages to 0.
    if (values.isEmpty()) return 0.0;
    double sum = 0.0;
    for (double v : values) sum += v;
    return sum / values.size();
}

// Syllable measures need the syllable's own phonemes only.
Span phonemeListSpan(const PhonemeResults& phonemes) {
    // Empty gives {-1, -1}; the start is the first phoneme's start, the end the largest end, so
    // (100,180),(180,170) gives {100,180}.
    if (phonemes.isEmpty()) return {-1, -1};
    int end = phonemes.first().end;
    for (const PhonemeResult& p : phonemes) end = std::max(end, p.end);
    return {phonemes.first().start, end};
}

// Mean of the pitch curve over [s, e] (positions outside the curve are not summed), divided by
// e - s when that is positive.
double pitchMeasure(const QList<double>& curve, Span range) {
    // The width comes from the unclamped range while the sum is clamped and inclusive: [8,12] on a
    // 10-point curve sums indexes 8..9 and divides by 4.
    const int width = range.second - range.first;
    if (width <= 0) return 0.0;
    double sum = 0.0;
    const int from = std::max(range.first, 0);
    const int to = std::min(range.second, int(curve.size()) - 1);
    for (int i = from; i <= to; ++i) sum += curve[i];
    return sum / width;
}

double loudnessMeasure(const QList<double>& curve, const PhonemeResults& phonemes, bool teacher) {
    if (phonemes.isEmpty()) return 0.0;
    const int start = phonemes.first().start;
    int end = phonemes.last().end;
    if (!teacher)
        for (const PhonemeResult& p : phonemes) end = std::max(end, p.end);
    // Milliseconds divided by 10 give curve indexes, so start 120 and end 355 read indexes 12..35;
    // the teacher's end is the last phoneme's, the learner's the largest.
    const int from = std::max(start / 10, 0);
    const int to = std::min(end / 10, int(curve.size()) - 1);
    double largest = 0.0;
    for (int i = from; i <= to; ++i) largest = std::max(largest, std::abs(curve[i]));
    return largest;
}

// Duration in ms of the side's recording as the pitch curve covers it.
int recordingDuration(const AnalysisResult& r, bool teacher) {
    // 88200 learner samples give 88200 / 44.1 = 2000 ms; 882 teacher wave entries give 882 / 0.441
    // = 2000 ms.
    return teacher ? roundHalfUp(r.teacherWave.size() / 0.441)
                   : roundHalfUp(r.userSamples.size() / 44.1);
}

Span pitchRange(const AnalysisResult& r, Span ms, bool teacher) {
    const int duration = recordingDuration(r, teacher);
    // A side with no recording maps every span to {0, 0}.
    if (duration <= 0) return {0, 0};
    const double length = (teacher ? r.teacherPitch : r.userPitch).size();
    // Truncated: a 200-point curve over 2000 ms maps {500, 750} to {50, 75}.
    return {static_cast<int>(length * (double(ms.first) / duration)),
            static_cast<int>(length * (double(ms.second) / duration))};
}

}  // namespace

ScoreSettings ScoreSettings::fromConfiguration(const AppConfig& config) {
    // Each field starts at its struct default; a missing key keeps it and an unparseable value
    // gives 0.
    ScoreSettings s;
    s.pitchThresh = configInteger(config, "ENV_PITCH_THRESH", s.pitchThresh);
    s.pitchMult = configInteger(config, "ENV_PITCH_MULT", s.pitchMult);
    s.loudThresh = configInteger(config, "ENV_LOUD_THRESH", s.loudThresh);
    s.loudMult = configInteger(config, "ENV_LOUD_MULT", s.loudMult);
    s.timingMs = configInteger(config, "ENV_TIMING_MS", s.timingMs);
    s.timingThresh = configInteger(config, "ENV_TIMING_THRESH", s.timingThresh);
    s.timingMult = configInteger(config, "ENV_TIMING_MULT", s.timingMult);
    return s;
}

int pitchSyllableScore(double u, double t, bool singleSyllable, const ScoreSettings& s) {
    // A one-word, one-syllable item always scores 100 for pitch and loudness.
    if (singleSyllable || t == 0.0) return 100;
    return limitedScore(relativeScore(u, t, s.pitchThresh, s.pitchMult));
}

int loudnessSyllableScore(double u, double t, bool singleSyllable, const ScoreSettings& s) {
    if (singleSyllable || t == 0.0) return 100;
    return limitedScore(relativeScore(u, t, s.loudThresh, s.loudMult));
}

int timingSyllableScore(double u, double t, const ScoreSettings& s) {
    if (t < s.timingMs) {
        // For a teacher syllable shorter than timingMs: u up to 2t clamps to 100, e.g. t 80, u 200
        // gives (240 - 200) x 100 / 80 = 50, and 3t or longer gives 0.
        if (2.0 * u <= t || t == 0.0) return 100;
        return limitedScore((3.0 * t - u) * 100.0 / t);
    }
    if (t == 0.0) return 100;
    return limitedScore(relativeScore(u, t, s.timingThresh, s.timingMult));
}

int overallScore(int pronunciation, int pitch, int timing) {
    // Weights 8:1:1 with integer division; loudness is not included. 90, 70, 50 gives (720 + 70 +
    // 50) / 10 = 84.
    return (8 * pronunciation + pitch + timing) / 10;
}

QList<VowelPlotPoints> vowelTracksFromEngine(int vowels, const int32_t* counts,
                                              const int32_t* points) {
    // A negative count gives no tracks. Points are pairs stored swapped: counts {2,1} and points
    // a,b,c,d,e,f give track 0 {b,a},{d,c} and track 1 {f,e}.
    QList<VowelPlotPoints> tracks(std::max(vowels, 0));
    if (!counts || !points) return tracks;
    qsizetype at = 0;
    for (qsizetype v = 0; v < tracks.size(); ++v)
        for (int k = 0; k < counts[v]; ++k, at += 2) tracks[v].append({points[at + 1], points[at]});
    return tracks;
}

WordResults wordResultsFromItem(const ThemeItem& item) {
    WordResults words;
    for (const Word& w : item.words) {
        WordResult word;
        word.number = w.index;
        word.text = w.word;
        for (const Syllable& s : w.syllables) {
            SyllableResult syllable;
            syllable.text = s.name;
            for (const SyllablePhoneme& p : s.phonemes) {
                PhonemeResult phoneme;
                phoneme.code = p.phonemeValue;
                // A phoneme is scored only when its display field is 1.
                phoneme.scored = p.display == 1;
                syllable.phonemes.append(phoneme);
            }
            // The same syllable goes to both sides, so their indexes line up; buildResult relies
            // on that.
            word.teacherSyllables.append(syllable);
            word.learnerSyllables.append(syllable);
        }
        words.append(word);
    }
    return words;
}

void rescaleCurve(QList<double>& curve, bool teacher) {
    if (curve.isEmpty()) return;
    const auto [lo, hi] = std::minmax_element(curve.begin(), curve.end());
    const double min = *lo, max = *hi;
    // Min becomes 0 and max 100, e.g. [2,4,6] gives [0,50,100]; a flat curve becomes all 0 for the
    // teacher and all 1 for the learner.
    for (double& x : curve) {
        if (max > min)
            x = (x - min) / (max - min) * 100.0;
        else
            x = teacher ? (x - min) * 100.0 : 1.0;
    }
}

void buildResult(AnalysisResult& r, const EngineOutput& o, const ResultRules& rules,
                 QList<PhonemeProgressEntry>* progress) {
    const auto phonemeClass = [&](int code) {
        // Without a rule, any positive code counts as a vowel.
        return rules.phonemeClass ? rules.phonemeClass(code) : (code > 0 ? 1 : 0);
    };
    // The engine's total is truncated and used as is, not derived from the words.
    r.pronunciation = static_cast<int>(o.totalScore);

    // Phoneme k of the item (words, syllables, phonemes in order) is the engine's phoneme k.
    // The item and the teacher's word files normally agree; phonemes the engine did not report
    // stay unheard (-100, score 0) and are neither measured nor recorded.
    const qsizetype scoreCount = std::min(o.phonScores.size(), o.heardPhon.size());
    // Starts come first, then ends: six values [s0,s1,s2,e0,e1,e2] give three columns, phoneme 1
    // spanning s1..e1.
    const qsizetype userColumns = o.userBnd.size() / 2;
    const qsizetype teacherColumns = o.expBnd.size() / 2;
    qsizetype k = 0;
    qsizetype vowel = 0;
    // Tracks are used in order, one per vowel phoneme, until either side's list runs out.
    const qsizetype vowelCount = std::min(o.userTracks.size(), o.teacherTracks.size());
    for (WordResult& word : r.wordResults) {
        for (qsizetype s = 0; s < word.learnerSyllables.size(); ++s) {
            SyllableResult& learner = word.learnerSyllables[s];
            SyllableResult& teacher = word.teacherSyllables[s];
            double scoreSum = 0.0;
            int scoredCount = 0;
            // k runs across all words and syllables and is never reset.
            for (qsizetype p = 0; p < learner.phonemes.size(); ++p, ++k) {
                PhonemeResult& sp = learner.phonemes[p];
                PhonemeResult& tp = teacher.phonemes[p];
                if (k < userColumns) {
                    sp.start = o.userBnd[k];
                    sp.end = o.userBnd[userColumns + k];
                }
                if (k < teacherColumns) {
                    tp.start = o.expBnd[k];
                    tp.end = o.expBnd[teacherColumns + k];
                }
                // A scored phoneme the engine did not report still counts with score 0 in its
                // syllable's mean.
                const bool reported = k < scoreCount;
                sp.score = reported ? o.phonScores[k] : 0.0;
                sp.code = reported ? o.heardPhon[k] : -100;
                if (sp.scored) {
                    scoreSum += sp.score;
                    ++scoredCount;
                    // Progress belongs to the sound the learner was asked for.
                    if (reported && progress)
                        progress->append({tp.code, phonemeClass(tp.code), static_cast<int>(sp.score)});
                }
                // The vowel test uses the teacher's code, and both sides take the same track
                // index.
                if (phonemeClass(tp.code) == 1 && vowel < vowelCount) {
                    sp.vowelPoints = o.userTracks[vowel];
                    tp.vowelPoints = o.teacherTracks[vowel];
                    ++vowel;
                }
            }
            for (SyllableResult* side : {&learner, &teacher}) {
                const Span span = phonemeListSpan(side->phonemes);
                // An empty syllable gets duration 0 ((-1) - (-1)).
                side->duration = span.second - span.first;
            }
            // Teacher syllables keep their default score.
            learner.score = scoredCount > 0 ? scoreSum / scoredCount : 0.0;
        }
        if (!word.learnerSyllables.isEmpty()) {
            SyllableResult& last = word.learnerSyllables.last();
            if (!last.phonemes.isEmpty())
                last.duration = last.phonemes.last().end - last.phonemes.first().start;
        }
    }

    r.userPitch = o.userPitch;
    r.teacherPitch = o.teacherPitch;
    r.userLoud = o.userLoud;
    r.teacherLoud = o.teacherLoud;
    // Rescaled before the syllable measures, so pitch and loudness are compared on 0..100.
    rescaleCurve(r.userPitch, false);
    rescaleCurve(r.teacherPitch, true);
    rescaleCurve(r.userLoud, false);
    rescaleCurve(r.teacherLoud, true);

    for (qsizetype w = 0; w < r.wordResults.size(); ++w) {
        WordResult& word = r.wordResults[w];
        for (qsizetype s = 0; s < word.learnerSyllables.size(); ++s) {
            for (bool teacher : {true, false}) {
                SyllableResult& syllable =
                    teacher ? word.teacherSyllables[s] : word.learnerSyllables[s];
                syllable.pitch = pitchMeasure(teacher ? r.teacherPitch : r.userPitch,
                                              syllablePitchRange(r, int(w), int(s), teacher));
                syllable.loudness = loudnessMeasure(teacher ? r.teacherLoud : r.userLoud,
                                                    syllable.phonemes, teacher);
            }
        }
    }

    // Only a one-word, one-syllable item counts as single.
    const bool single =
        r.wordResults.size() == 1 && r.wordResults.first().learnerSyllables.size() == 1;
    QList<double> pitches, timings, loudnesses;
    for (WordResult& word : r.wordResults) {
        QList<double> pron, pitch, timing, loud;
        for (qsizetype s = 0; s < word.learnerSyllables.size(); ++s) {
            const SyllableResult& u = word.learnerSyllables[s];
            const SyllableResult& t = word.teacherSyllables[s];
            pron.append(u.score);
            pitch.append(pitchSyllableScore(u.pitch, t.pitch, single, rules.settings));
            timing.append(timingSyllableScore(u.duration, t.duration, rules.settings));
            loud.append(loudnessSyllableScore(u.loudness, t.loudness, single, rules.settings));
        }
        // A word without syllables scores 0 everywhere and still counts in the item means.
        word.pronunciation = static_cast<int>(mean(pron));
        word.pitch = static_cast<int>(mean(pitch));
        word.timing = static_cast<int>(mean(timing));
        word.loudness = static_cast<int>(mean(loud));
        pitches.append(word.pitch);
        timings.append(word.timing);
        loudnesses.append(word.loudness);
    }
    // The item's pitch, timing and loudness average the truncated word scores.
    r.pitch = static_cast<int>(mean(pitches));
    r.timing = static_cast<int>(mean(timings));
    r.loudness = static_cast<int>(mean(loudnesses));
    r.overall = overallScore(r.pronunciation, r.pitch, r.timing);
}

// ---- spans and ranges ----------------------------------------------------------------------

Span phonemeSpan(const AnalysisResult& r, bool teacher, int word, int syllable, int phoneme) {
    // No bounds checks: the indexes must be valid, as phonemeExists tests.
    const PhonemeResult& p = sideSyllables(r.wordResults[word], teacher)[syllable].phonemes[phoneme];
    return {p.start, p.end};
}

Span syllableSpan(const AnalysisResult& r, bool teacher, int word, int syllable) {
    return phonemeListSpan(sideSyllables(r.wordResults[word], teacher)[syllable].phonemes);
}

Span wordSpan(const AnalysisResult& r, bool teacher, int word) {
    if (word < 0 || word >= r.wordResults.size()) return {0, 0};
    const SyllableResults& syllables = sideSyllables(r.wordResults[word], teacher);
    if (syllables.isEmpty()) return {0, 0};
    int end = 0;
    for (int s = 0; s < syllables.size(); ++s)
        end = std::max(end, syllableSpan(r, teacher, word, s).second);
    // The start comes from the first syllable, so an empty first syllable gives -1.
    return {syllableSpan(r, teacher, word, 0).first, end};
}

int speechLength(const AnalysisResult& r, bool teacher) {
    if (r.wordResults.isEmpty()) return 1;
    // The end is at least 1, so the length is never below 1 when the first word starts at 0.
    int end = 1;
    for (int w = 0; w < r.wordResults.size(); ++w) end = std::max(end, wordSpan(r, teacher, w).second);
    return end - wordSpan(r, teacher, 0).first;
}

bool phonemeExists(const AnalysisResult& r, bool teacher, int word, int syllable, int phoneme) {
    if (word < 0 || word >= r.wordResults.size()) return false;
    const SyllableResults& syllables = sideSyllables(r.wordResults[word], teacher);
    if (syllable < 0 || syllable >= syllables.size()) return false;
    return phoneme >= 0 && phoneme < syllables[syllable].phonemes.size();
}

Span wordSampleRange(const AnalysisResult& r, int word, bool teacher) {
    if (word >= r.wordResults.size()) return {0, 0};
    // Word -1 means the whole teacher wave, whichever side is asked.
    if (word == -1) return {0, int(r.teacherWave.size()) - 1};
    const Span ms = wordSpan(r, teacher, word);
    const qint64 perSecond = teacher ? 441 : 44100;
    const int last = int(teacher ? r.teacherWave.size() : r.userSamples.size()) - 1;
    // Learner {500, 1500} ms gives samples 22050..66150; an end of 0 or past the recording becomes
    // its last sample.
    const int start = int(qint64(ms.first) * perSecond / 1000);
    int end = int(qint64(ms.second) * perSecond / 1000);
    if (end == 0 || end > last) end = last;
    return {start, end};
}

Span wordPitchRange(const AnalysisResult& r, int word, bool teacher) {
    return pitchRange(r, wordSpan(r, teacher, word), teacher);
}

Span syllablePitchRange(const AnalysisResult& r, int word, int syllable, bool teacher) {
    return pitchRange(r, syllableSpan(r, teacher, word, syllable), teacher);
}

Span wordLoudnessRange(const AnalysisResult& r, int word, bool teacher) {
    const Span ms = wordSpan(r, teacher, word);
    const int last = int((teacher ? r.teacherLoud : r.userLoud).size()) - 1;
    // Only the end is clamped to the curve; the start is not.
    return {ms.first / 10, std::min(ms.second / 10, last)};
}

}  // namespace varnolt
