// The small rules behind the result screens, as pure functions so that they can be checked
// without a window: the vowel chart's mapping from formants to the chart picture's pixels, the
// tongue advice, the rows of the pitch, timing and loudness tables, the worst word, the widths
// of the word charts and the play marker's position.
#pragma once

#include <QList>
#include <QPoint>
#include <QString>

#include "analysis/AnalysisResult.h"

namespace varnolt {

// One phoneme of either recording; null when the result has no such phoneme (or there is no
// result).
const PhonemeResult* phonemeResultAt(const AnalysisResult* result, bool teacher, int word,
                                     int syllable, int phoneme);

// ---- the vowel chart -------------------------------------------------------------------------

// The accent's formant range: F2 from MinX to MaxX, F1 from MinY to MaxY (Hz).
struct VowelChartRange {
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
};

// The rectangle of the chart picture that the formant range covers, in its own pixels.
constexpr int kVowelChartLeft = 80;
constexpr int kVowelChartWidth = 125;
constexpr int kVowelChartTop = 60;
constexpr int kVowelChartHeight = 95;

// F2 runs right to left (front vowels on the left), F1 top to bottom (close vowels at the top).
// An empty range puts every point at the rectangle's top-left corner.
QPoint vowelChartPoint(const VowelChartRange& range, int f2, int f1);

// The colour of point k of a trajectory whose last index is n: the teacher's go from green to
// cyan, the learner's from blue to purple.
struct TrackColour {
    int red = 0, green = 0, blue = 0;
};
TrackColour vowelTrackColour(bool teacher, int k, int n);

// ---- tongue advice ---------------------------------------------------------------------------

// Text keys of the advice (empty: none).
struct TongueAdvice {
    QString vertical;    // "TONGUE_UP" / "TONGUE_DOWN"
    QString horizontal;  // "TONGUE_BACK" / "TONGUE_FORWARD"
};

// Compares the mean F2 and F1 of the two trajectories (0 for an empty one). limitX and limitY
// are the differences that still need no advice.
TongueAdvice tongueAdviceKeys(const VowelPlotPoints& teacher, const VowelPlotPoints& learner,
                               int limitX, int limitY);

// ---- the pitch, timing and loudness tables ---------------------------------------------------

enum class ComparisonKind { Pitch, Timing, Loudness };

struct ComparisonRow {
    int syllable = 0;
    QString wordText;  // the first row only
    QString syllableText;
    QString commentKey;  // empty: no comment
    int learner = 0;     // percent of the word's largest value
    int teacher = 0;
};

// The rows for one word; empty for a word beyond the results.
QList<ComparisonRow> comparisonRows(const AnalysisResult& result, int word, ComparisonKind kind);

// The advice over a table, chosen by the score of its kind that the score bar shows (the pitch,
// timing or loudness score), so that it never praises what the score marks down: the text key
// of its band (passed at 60, good at 80).
QString comparisonAdviceKey(ComparisonKind kind, int score);
// The score of the kind as the score bar shows it.
int comparisonScore(const AnalysisResult& result, ComparisonKind kind);

// ---- the voice recorder's rows ---------------------------------------------------------------

// The word with the lowest pronunciation score (the first on ties); -1 without words.
int worstWord(const AnalysisResult& result);

// Widths of the word charts in a row of the given width: each word's share of the speech
// length, the last word taking what remains.
QList<int> wordChartWidths(const AnalysisResult& result, bool teacher, int panelWidth);

// The play marker's left edge for a playing position (ms). total is the length the row stands
// for, origin the start of the first word, x0 and width the row's chart area. A single word is
// drawn in the middle third of its chart.
int markerLeft(int positionMs, int originMs, int totalMs, int x0, int width, int wordCount);

}  // namespace varnolt
