/*
 * Turns the scoring engine's output into whole-number scores 0..100 per phoneme, syllable, word
 * and utterance, and maps word, syllable and phoneme positions to ranges in samples and in pitch
 * and loudness curves. WordResultsFromItem builds teacher and student trees of identical shape
 * from a theme item; BuildResult then fills them in a fixed order: boundaries and scores by flat
 * phoneme index, curves rescaled to 0..100, pitch and loudness measured per syllable, then
 * syllable scores averaged upward. Thresholds and multipliers come from configuration, falling
 * back to TScoreSettings defaults. The span helpers read phoneme Start and End, which BuildResult
 * writes in milliseconds.
 */
#include "LumeriseResults.h"

#include <algorithm>
#include <cmath>

#include "shell/DUtilitiesDatamodule.h"

namespace {

// A score as a whole number 0..100: limited first (so no out-of-range real reaches the integer
// conversion), then truncated toward zero. The small allowance keeps a result such as 80 that
// binary fractions give as 79.999... at 80.
int limitedScore(double value) {
    value += 1e-9;
    if (!(value >= 0.0)) return 0;  // also NaN
    if (value > 100.0) return 100;
    return static_cast<int>(value);
}

// 100 - max(|1 - u / t| - thresh / 100, 0) x mult / 100, worked in hundredths.
double relativeScore(double u, double t, int thresh, int mult) {
    // t must be non-zero; every caller tests that first. With thresh 10 and mult 5000: u 90
    // against t 100 is 10 % off, within the threshold, giving 100; u 70 is 30 % off, 20 over,
    // giving 100 - 20 × 5000 / 10000 = 90.
    const double percent = 100.0 * std::abs(t - u) / std::abs(t);
    return 100.0 - std::max(percent - thresh, 0.0) * mult / 10000.0;
}

int configInteger(const char* key, int defaultValue) {
    if (!dtmUtilities) return defaultValue;
    // When ConfigString hands back the sentinel passed as its default, the built-in default
    // applies; text that is present but not a number gives 0, not the default.
    const QString sentinel = QStringLiteral("\x01");
    const QString text = dtmUtilities->ConfigString(QString::fromLatin1(key), sentinel);
    if (text == sentinel) return defaultValue;
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

// Halves rounded up.
int roundHalfUp(double value) { return static_cast<int>(std::floor(value + 0.5)); }

const TSyllableResults& sideSyllables(const TWordResult& w, bool teacher) {
    return teacher ? w.TeacherSyllables : w.StudentSyllables;
}

double mean(const QList<double>& values) {
    if (values.isEmpty()) return 0.0;
    double sum = 0.0;
    for (double v : values) sum += v;
    return sum / values.size();
}

// Syllable measures need the syllable's own phonemes only.
TSpan phonemeListSpan(const TPhonemeResults& phonemes) {
    // An empty list gives {-1, -1}, so its duration is 0; otherwise the span runs from the first
    // phoneme's Start to the largest End.
    if (phonemes.isEmpty()) return {-1, -1};
    int end = phonemes.first().End;
    for (const TPhonemeResult& p : phonemes) end = std::max(end, p.End);
    return {phonemes.first().Start, end};
}

// Mean of the pitch curve over [s, e] (positions outside the curve are not summed), divided by
// e - s when that is positive.
double pitchMeasure(const QList<double>& curve, TSpan range) {
    const int width = range.second - range.first;
    // An empty or reversed range measures 0; only indexes inside the curve are summed.
    if (width <= 0) return 0.0;
    double sum = 0.0;
    const int from = std::max(range.first, 0);
    const int to = std::min(range.second, int(curve.size()) - 1);
    for (int i = from; i <= to; ++i) sum += curve[i];
    return sum / width;
}

double loudnessMeasure(const QList<double>& curve, const TPhonemeResults& phonemes, bool teacher) {
    if (phonemes.isEmpty()) return 0.0;
    // The teacher side ends at the last phoneme's End, the student side at the largest End of any
    // phoneme. Dividing milliseconds by 10 gives curve indexes, one value per 10 ms; the result is
    // the largest absolute value, 0 when the range misses the curve.
    const int start = phonemes.first().Start;
    int end = phonemes.last().End;
    if (!teacher)
        for (const TPhonemeResult& p : phonemes) end = std::max(end, p.End);
    const int from = std::max(start / 10, 0);
    const int to = std::min(end / 10, int(curve.size()) - 1);
    double largest = 0.0;
    for (int i = from; i <= to; ++i) largest = std::max(largest, std::abs(curve[i]));
    return largest;
}

// Duration in ms of the side's recording as the pitch curve covers it.
int recordingDuration(const TLumeriseResult& r, bool teacher) {
    // Teacher wave values are taken as 441 per second and user samples as 44100 per second: 441
    // teacher values or 44100 user samples both give 1000 ms.
    return teacher ? roundHalfUp(r.TeacherWave.size() / 0.441)
                   : roundHalfUp(r.UserSamples.size() / 44.1);
}

TSpan pitchRange(const TLumeriseResult& r, TSpan ms, bool teacher) {
    // Milliseconds map to curve indexes in proportion: a 2000 ms recording with 400 pitch values
    // turns [500, 1000] ms into [100, 200]; a zero duration gives {0, 0}.
    const int duration = recordingDuration(r, teacher);
    if (duration <= 0) return {0, 0};
    const double length = (teacher ? r.TeacherPitch : r.UserPitch).size();
    return {static_cast<int>(length * (double(ms.first) / duration)),
            static_cast<int>(length * (double(ms.second) / duration))};
}

}  // namespace

TScoreSettings TScoreSettings::FromConfiguration() {
    TScoreSettings s;
    // Each key that is absent keeps the default already in s.
    s.PitchThresh = configInteger("ENV_PITCH_THRESH", s.PitchThresh);
    s.PitchMult = configInteger("ENV_PITCH_MULT", s.PitchMult);
    s.LoudThresh = configInteger("ENV_LOUD_THRESH", s.LoudThresh);
    s.LoudMult = configInteger("ENV_LOUD_MULT", s.LoudMult);
    s.TimingMs = configInteger("ENV_TIMING_MS", s.TimingMs);
    s.TimingThresh = configInteger("ENV_TIMING_THRESH", s.TimingThresh);
    s.TimingMult = configInteger("ENV_TIMING_MULT", s.TimingMult);
    return s;
}

// One syllable has nothing to compare, and a zero teacher value cannot be divided by, so both
// score 100.
int PitchSyllableScore(double u, double t, bool singleSyllable, const TScoreSettings& s) {
    if (singleSyllable || t == 0.0) return 100;
    return limitedScore(relativeScore(u, t, s.PitchThresh, s.PitchMult));
}

int LoudnessSyllableScore(double u, double t, bool singleSyllable, const TScoreSettings& s) {
    if (singleSyllable || t == 0.0) return 100;
    return limitedScore(relativeScore(u, t, s.LoudThresh, s.LoudMult));
}

int TimingSyllableScore(double u, double t, const TScoreSettings& s) {
    // For teacher syllables shorter than TimingMs, a user duration up to twice the teacher's still
    // limits to 100, then falls linearly to 0 at three times: t 100, u 250 gives 50.
    if (t < s.TimingMs) {
        if (2.0 * u <= t || t == 0.0) return 100;
        return limitedScore((3.0 * t - u) * 100.0 / t);
    }
    // Reached with t 0 only when TimingMs is 0 or less.
    if (t == 0.0) return 100;
    return limitedScore(relativeScore(u, t, s.TimingThresh, s.TimingMult));
}

int OverallScore(int pronunciation, int pitch, int timing) {
    // Pronunciation weighs 80 %, pitch and timing 10 % each, truncated: 85, 70, 60 give 810 / 10 =
    // 81. Loudness takes no part.
    return (8 * pronunciation + pitch + timing) / 10;
}

QList<TVowelPlotPoints> VowelTracksFromEngine(int vowels, const int32_t* counts,
                                              const int32_t* points) {
    // A negative vowel count gives an empty list. Points are read in consecutive pairs across all
    // vowels, each point built from the pair's second value first, then its first.
    QList<TVowelPlotPoints> tracks(std::max(vowels, 0));
    if (!counts || !points) return tracks;
    qsizetype at = 0;
    for (qsizetype v = 0; v < tracks.size(); ++v)
        for (int k = 0; k < counts[v]; ++k, at += 2) tracks[v].append({points[at + 1], points[at]});
    return tracks;
}

TWordResults WordResultsFromItem(const TThemeItem& item) {
    TWordResults words;
    for (const TWrd& w : item.Words) {
        TWordResult word;
        word.Number = w.Index;
        word.Text = w.Word;
        for (const TSyllable& s : w.Syllables) {
            TSyllableResult syllable;
            syllable.Text = s.Name;
            for (const TSyllablePhoneme& p : s.Phonemes) {
                TPhonemeResult phoneme;
                phoneme.Code = p.PhonemeValue;
                // Only phonemes with Display 1 count toward the syllable score and progress;
                // teacher and student get copies of the same syllable.
                phoneme.Scored = p.Display == 1;
                syllable.Phonemes.append(phoneme);
            }
            word.TeacherSyllables.append(syllable);
            word.StudentSyllables.append(syllable);
        }
        words.append(word);
    }
    return words;
}

void RescaleCurve(QList<double>& curve, bool teacher) {
    if (curve.isEmpty()) return;
    // Min-max scaling to 0..100; a flat curve becomes all 0 on the teacher side and all 1.0 on the
    // student side.
    const auto [lo, hi] = std::minmax_element(curve.begin(), curve.end());
    const double min = *lo, max = *hi;
    for (double& x : curve) {
        if (max > min)
            x = (x - min) / (max - min) * 100.0;
        else
            x = teacher ? (x - min) * 100.0 : 1.0;
    }
}

void BuildResult(TLumeriseResult& r, const TEngineOutput& o, const TResultRules& rules,
                 QList<TPhonemeProgressEntry>* progress) {
    const auto phonemeClass = [&](int code) {
        // Without a rule, any positive code is class 1, the class that receives vowel tracks
        // below.
        return rules.PhonemeClass ? rules.PhonemeClass(code) : (code > 0 ? 1 : 0);
    };
    r.Pronunciation = static_cast<int>(o.TotalScore);

    // Phoneme k of the item (words, syllables, phonemes in order) is the engine's phoneme k.
    // The item and the teacher's word files normally agree; phonemes the engine did not report
    // stay unheard (-100, score 0) and are neither measured nor recorded.
    const qsizetype scoreCount = std::min(o.PhonScores.size(), o.HeardPhon.size());
    // Each boundary list holds all starts in its first half and all ends in its second: 6 values
    // give starts at 0..2 and ends at 3..5.
    const qsizetype userColumns = o.UserBnd.size() / 2;
    const qsizetype teacherColumns = o.ExpBnd.size() / 2;
    qsizetype k = 0;
    qsizetype vowel = 0;
    const qsizetype vowelCount = std::min(o.UserTracks.size(), o.TeacherTracks.size());
    for (TWordResult& word : r.WordResults) {
        for (qsizetype s = 0; s < word.StudentSyllables.size(); ++s) {
            TSyllableResult& student = word.StudentSyllables[s];
            TSyllableResult& teacher = word.TeacherSyllables[s];
            double scoreSum = 0.0;
            int scoredCount = 0;
            for (qsizetype p = 0; p < student.Phonemes.size(); ++p, ++k) {
                TPhonemeResult& sp = student.Phonemes[p];
                TPhonemeResult& tp = teacher.Phonemes[p];
                if (k < userColumns) {
                    sp.Start = o.UserBnd[k];
                    sp.End = o.UserBnd[userColumns + k];
                }
                if (k < teacherColumns) {
                    tp.Start = o.ExpBnd[k];
                    tp.End = o.ExpBnd[teacherColumns + k];
                }
                // k counts phonemes across all words and syllables, so it lines up with the
                // engine's flat lists only when both trees keep the item's order.
                const bool reported = k < scoreCount;
                sp.Score = reported ? o.PhonScores[k] : 0.0;
                sp.Code = reported ? o.HeardPhon[k] : -100;
                if (sp.Scored) {
                    scoreSum += sp.Score;
                    ++scoredCount;
                    // Progress belongs to the sound the learner was asked for.
                    if (reported && progress)
                        progress->append({tp.Code, phonemeClass(tp.Code), static_cast<int>(sp.Score)});
                }
                // Vowel tracks go in order to phonemes whose teacher code is class 1, until either
                // track list runs out.
                if (phonemeClass(tp.Code) == 1 && vowel < vowelCount) {
                    sp.VowelPoints = o.UserTracks[vowel];
                    tp.VowelPoints = o.TeacherTracks[vowel];
                    ++vowel;
                }
            }
            for (TSyllableResult* side : {&student, &teacher}) {
                const TSpan span = phonemeListSpan(side->Phonemes);
                side->Duration = span.second - span.first;
            }
            student.Score = scoredCount > 0 ? scoreSum / scoredCount : 0.0;
        }
        // The student's last syllable is measured from first Start to last End instead of to the
        // largest End.
        if (!word.StudentSyllables.isEmpty()) {
            TSyllableResult& last = word.StudentSyllables.last();
            if (!last.Phonemes.isEmpty())
                last.Duration = last.Phonemes.last().End - last.Phonemes.first().Start;
        }
    }

    r.UserPitch = o.UserPitch;
    r.TeacherPitch = o.TeacherPitch;
    r.UserLoud = o.UserLoud;
    r.TeacherLoud = o.TeacherLoud;
    // Rescaling comes before the per-syllable measures so both sides are compared on the same
    // 0..100 scale.
    RescaleCurve(r.UserPitch, false);
    RescaleCurve(r.TeacherPitch, true);
    RescaleCurve(r.UserLoud, false);
    RescaleCurve(r.TeacherLoud, true);

    for (qsizetype w = 0; w < r.WordResults.size(); ++w) {
        TWordResult& word = r.WordResults[w];
        for (qsizetype s = 0; s < word.StudentSyllables.size(); ++s) {
            for (bool teacher : {true, false}) {
                TSyllableResult& syllable =
                    teacher ? word.TeacherSyllables[s] : word.StudentSyllables[s];
                // The range comes from SyllablePitchRange, which reads the phoneme times written
                // in the first pass.
                syllable.Pitch = pitchMeasure(teacher ? r.TeacherPitch : r.UserPitch,
                                              SyllablePitchRange(r, int(w), int(s), teacher));
                syllable.Loudness = loudnessMeasure(teacher ? r.TeacherLoud : r.UserLoud,
                                                    syllable.Phonemes, teacher);
            }
        }
    }

    // Only an item of one word with one syllable counts as single, giving pitch and loudness 100.
    const bool single =
        r.WordResults.size() == 1 && r.WordResults.first().StudentSyllables.size() == 1;
    QList<double> pitches, timings, loudnesses;
    for (TWordResult& word : r.WordResults) {
        QList<double> pron, pitch, timing, loud;
        for (qsizetype s = 0; s < word.StudentSyllables.size(); ++s) {
            const TSyllableResult& u = word.StudentSyllables[s];
            const TSyllableResult& t = word.TeacherSyllables[s];
            pron.append(u.Score);
            pitch.append(PitchSyllableScore(u.Pitch, t.Pitch, single, rules.Settings));
            timing.append(TimingSyllableScore(u.Duration, t.Duration, rules.Settings));
            loud.append(LoudnessSyllableScore(u.Loudness, t.Loudness, single, rules.Settings));
        }
        // Means are truncated, and a word with no syllables scores 0 in every measure.
        word.Pronunciation = static_cast<int>(mean(pron));
        word.Pitch = static_cast<int>(mean(pitch));
        word.Timing = static_cast<int>(mean(timing));
        word.Loudness = static_cast<int>(mean(loud));
        pitches.append(word.Pitch);
        timings.append(word.Timing);
        loudnesses.append(word.Loudness);
    }
    r.Pitch = static_cast<int>(mean(pitches));
    r.Timing = static_cast<int>(mean(timings));
    r.Loudness = static_cast<int>(mean(loudnesses));
    r.Overall = OverallScore(r.Pronunciation, r.Pitch, r.Timing);
}

// ---- spans and ranges ----------------------------------------------------------------------

TSpan PhonemeSpan(const TLumeriseResult& r, bool teacher, int word, int syllable, int phoneme) {
    // Indexes are not checked; PhonemeExists tells whether they are valid.
    const TPhonemeResult& p = sideSyllables(r.WordResults[word], teacher)[syllable].Phonemes[phoneme];
    return {p.Start, p.End};
}

TSpan SyllableSpan(const TLumeriseResult& r, bool teacher, int word, int syllable) {
    return phonemeListSpan(sideSyllables(r.WordResults[word], teacher)[syllable].Phonemes);
}

TSpan WordSpan(const TLumeriseResult& r, bool teacher, int word) {
    // The word starts where its first syllable starts and ends at the largest syllable end.
    if (word < 0 || word >= r.WordResults.size()) return {0, 0};
    const TSyllableResults& syllables = sideSyllables(r.WordResults[word], teacher);
    if (syllables.isEmpty()) return {0, 0};
    int end = 0;
    for (int s = 0; s < syllables.size(); ++s)
        end = std::max(end, SyllableSpan(r, teacher, word, s).second);
    return {SyllableSpan(r, teacher, word, 0).first, end};
}

int SpeechLength(const TLumeriseResult& r, bool teacher) {
    // No words gives 1, and the end is never below 1, so the result can serve as a divisor when
    // the first word starts at 0.
    if (r.WordResults.isEmpty()) return 1;
    int end = 1;
    for (int w = 0; w < r.WordResults.size(); ++w) end = std::max(end, WordSpan(r, teacher, w).second);
    return end - WordSpan(r, teacher, 0).first;
}

bool PhonemeExists(const TLumeriseResult& r, bool teacher, int word, int syllable, int phoneme) {
    if (word < 0 || word >= r.WordResults.size()) return false;
    const TSyllableResults& syllables = sideSyllables(r.WordResults[word], teacher);
    if (syllable < 0 || syllable >= syllables.size()) return false;
    return phoneme >= 0 && phoneme < syllables[syllable].Phonemes.size();
}

TSpan WordSampleRange(const TLumeriseResult& r, int word, bool teacher) {
    // Word -1 always gives the whole teacher wave, whatever side is asked for.
    if (word >= r.WordResults.size()) return {0, 0};
    if (word == -1) return {0, int(r.TeacherWave.size()) - 1};
    const TSpan ms = WordSpan(r, teacher, word);
    const qint64 perSecond = teacher ? 441 : 44100;
    const int last = int(teacher ? r.TeacherWave.size() : r.UserSamples.size()) - 1;
    // Milliseconds to sample indexes: teacher span [1000, 1500] ms gives [441, 661]; an end of 0
    // or past the last sample becomes the last sample.
    const int start = int(qint64(ms.first) * perSecond / 1000);
    int end = int(qint64(ms.second) * perSecond / 1000);
    if (end == 0 || end > last) end = last;
    return {start, end};
}

TSpan WordPitchRange(const TLumeriseResult& r, int word, bool teacher) {
    return pitchRange(r, WordSpan(r, teacher, word), teacher);
}

TSpan SyllablePitchRange(const TLumeriseResult& r, int word, int syllable, bool teacher) {
    return pitchRange(r, SyllableSpan(r, teacher, word, syllable), teacher);
}

TSpan WordLoudnessRange(const TLumeriseResult& r, int word, bool teacher) {
    const TSpan ms = WordSpan(r, teacher, word);
    const int last = int((teacher ? r.TeacherLoud : r.UserLoud).size()) - 1;
    // One loudness value per 10 ms; only the end is limited to the curve.
    return {ms.first / 10, std::min(ms.second / 10, last)};
}
