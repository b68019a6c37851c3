/*
 * Holds pure functions that turn an AnalysisResult, or lists of formant points, into numbers,
 * pixel positions and text keys for the result screens; none of them keeps state. comparisonRows
 * scales each syllable's value against the word's largest and picks a comment key by a tolerance.
 * comparisonAdviceKey turns a score into a band key. tongueAdviceKeys compares mean formants. The
 * layout helpers split a row's width among the words and place the play marker.
 */
#include "screens/feedback/FeedbackRules.h"

#include <algorithm>
#include <cstdlib>

namespace varnolt {

const PhonemeResult* phonemeResultAt(const AnalysisResult* r, bool teacher, int word, int syllable,
                                     int phoneme) {
    // phonemeExists checks the indices before any indexing below, and a null result returns null
    // first.
    if (!r || !phonemeExists(*r, teacher, word, syllable, phoneme)) return nullptr;
    const WordResult& w = r->wordResults[word];
    return &(teacher ? w.teacherSyllables : w.learnerSyllables)[syllable].phonemes[phoneme];
}

QPoint vowelChartPoint(const VowelChartRange& r, int f2, int f1) {
    const double spanX = r.maxX - r.minX;
    const double spanY = r.maxY - r.minY;
    // A zero or inverted span would divide by zero or flip the chart, so such a range maps every
    // point to the corner.
    if (spanX <= 0 || spanY <= 0) return {kVowelChartLeft, kVowelChartTop};
    // Example: with F2 from 500 to 2500, f2 = 2500 gives x = 80 and f2 = 500 gives x = 205. Values
    // outside the range are not clamped and land outside the rectangle.
    const int x =
        kVowelChartLeft + static_cast<int>(kVowelChartWidth * (1.0 - (f2 - r.minX) / spanX));
    // Example: with F1 from 200 to 900, f1 = 200 gives y = 60 and f1 = 900 gives y = 155.
    const int y = kVowelChartTop + static_cast<int>(kVowelChartHeight * (f1 - r.minY) / spanY);
    return {x, y};
}

TrackColour vowelTrackColour(bool teacher, int k, int n) {
    // Example: for n = 4 and k = 2, the shade is 127 (127.5 truncated), so a teacher point is (0,
    // 255, 127). An n of 0 counts as 1.
    const int shade = static_cast<int>(double(k) / std::max(n, 1) * 255.0);
    if (teacher) return {0, 255, shade};
    return {shade, 0, 255};
}

namespace {
void means(const VowelPlotPoints& points, double& f2, double& f1) {
    f2 = f1 = 0.0;
    // An empty list leaves both means at 0 rather than dividing by zero.
    if (points.isEmpty()) return;
    for (const VowelPlotPoint& p : points) {
        f2 += p.first;
        f1 += p.second;
    }
    f2 /= points.size();
    f1 /= points.size();
}
}  // namespace

TongueAdvice tongueAdviceKeys(const VowelPlotPoints& teacher, const VowelPlotPoints& learner,
                               int limitX, int limitY) {
    double tF2, tF1, lF2, lF1;
    means(teacher, tF2, tF1);
    means(learner, lF2, lF1);
    TongueAdvice advice;
    // A higher F2 means the tongue is further forward; a higher F1 means the mouth is more open
    // and the tongue lower.
    if (std::abs(lF2 - tF2) > limitX)
        advice.horizontal =
            lF2 > tF2 ? QStringLiteral("TONGUE_BACK") : QStringLiteral("TONGUE_FORWARD");
    // Example: a teacher mean F1 of 500, a learner mean of 620 and limitY 100 give a difference of
    // 120, which is over the limit; the learner's mean is higher, so the key is TONGUE_UP. A
    // difference equal to the limit gives no advice.
    if (std::abs(lF1 - tF1) > limitY)
        advice.vertical = lF1 > tF1 ? QStringLiteral("TONGUE_UP") : QStringLiteral("TONGUE_DOWN");
    return advice;
}

QList<ComparisonRow> comparisonRows(const AnalysisResult& result, int word,
                                     ComparisonKind kind) {
    QList<ComparisonRow> rows;
    // A word index outside the results gives an empty list.
    if (word < 0 || word >= result.wordResults.size()) return rows;
    const WordResult& w = result.wordResults[word];
    const auto value = [kind](const SyllableResult& s) -> double {
        switch (kind) {
            case ComparisonKind::Pitch:
                return s.pitch;
            case ComparisonKind::Loudness:
                return s.loudness;
            case ComparisonKind::Timing:
                return s.duration;
        }
        return 0.0;
    };
    // The rows follow the learner's syllables; a syllable the teacher lacks counts as 0 for the
    // teacher.
    const int count = int(w.learnerSyllables.size());
    // Timing starts at 1.0, so its divisor is never 0. For pitch and loudness, all-zero values
    // leave largest at 0, and the guard below keeps every bar at 0.
    double largest = kind == ComparisonKind::Timing ? 1.0 : 0.0;
    for (int i = 0; i < count; ++i) {
        largest = std::max(largest, value(w.learnerSyllables[i]));
        if (i < w.teacherSyllables.size())
            largest = std::max(largest, value(w.teacherSyllables[i]));
    }
    // The tolerance is in percentage points of the scaled bars.
    const int tolerance = kind == ComparisonKind::Timing ? 30 : 15;
    QString low, high;
    switch (kind) {
        case ComparisonKind::Pitch:
            low = QStringLiteral("PITCH_LOW");
            high = QStringLiteral("PITCH_HIGH");
            break;
        case ComparisonKind::Loudness:
            low = QStringLiteral("LOUDNESS_LOW");
            high = QStringLiteral("LOUDNESS_HIGH");
            break;
        case ComparisonKind::Timing:
            low = QStringLiteral("TIMING_SHORT");
            high = QStringLiteral("TIMING_LONG");
            break;
    }
    for (int i = 0; i < count; ++i) {
        const SyllableResult& learner = w.learnerSyllables[i];
        const double teacherValue =
            i < w.teacherSyllables.size() ? value(w.teacherSyllables[i]) : 0.0;
        ComparisonRow row;
        row.syllable = i;
        if (i == 0) row.wordText = w.text;
        row.syllableText = learner.text;
        if (largest > 0) {
            // Example: a teacher pitch of 200 and a learner pitch of 150, with 200 the largest,
            // give bars of 100 and 75; 75 < 85, so the comment is PITCH_LOW.
            row.learner = static_cast<int>(value(learner) / largest * 100.0);
            row.teacher = static_cast<int>(teacherValue / largest * 100.0);
        }
        // The comparisons are strict, so a gap of exactly the tolerance gets no comment.
        if (row.learner < row.teacher - tolerance)
            row.commentKey = low;
        else if (row.teacher + tolerance < row.learner)
            row.commentKey = high;
        rows.append(row);
    }
    return rows;
}

QString comparisonAdviceKey(ComparisonKind kind, int score) {
    // Example: a score of 79 falls in FAIR, giving "PITCH_ADVICE_FAIR" for pitch.
    const char* band = score >= 80 ? "GOOD" : score >= 60 ? "FAIR" : "POOR";
    const char* name = kind == ComparisonKind::Pitch    ? "PITCH"
                       : kind == ComparisonKind::Timing ? "TIMING"
                                                        : "LOUDNESS";
    return QStringLiteral("%1_ADVICE_%2").arg(QLatin1String(name), QLatin1String(band));
}

int comparisonScore(const AnalysisResult& result, ComparisonKind kind) {
    switch (kind) {
        case ComparisonKind::Pitch:
            return result.pitch;
        case ComparisonKind::Timing:
            return result.timing;
        case ComparisonKind::Loudness:
            return result.loudness;
    }
    return 0;
}

int worstWord(const AnalysisResult& result) {
    int worst = -1;
    // The strict comparison keeps the earlier word on ties.
    for (int i = 0; i < result.wordResults.size(); ++i)
        if (worst < 0 ||
            result.wordResults[i].pronunciation < result.wordResults[worst].pronunciation)
            worst = i;
    return worst;
}

QList<int> wordChartWidths(const AnalysisResult& result, bool teacher, int panelWidth) {
    QList<int> widths;
    const int words = int(result.wordResults.size());
    const double total = speechLength(result, teacher);
    int used = 0;
    for (int i = 0; i < words; ++i) {
        int width;
        // The last word takes the remainder, so the widths add up to panelWidth despite
        // truncation. Example: with panelWidth 300 and shares of 0.33 and 0.67, the widths are 99
        // and 201.
        if (i == words - 1) {
            width = std::max(0, panelWidth - used);
        } else {
            const Span span = wordSpan(result, teacher, i);
            width = std::max(0, static_cast<int>((span.second - span.first) / total * panelWidth));
        }
        widths.append(width);
        used += width;
    }
    return widths;
}

int markerLeft(int positionMs, int originMs, int totalMs, int x0, int width, int wordCount) {
    // A total of 0 or less is raised to 1, which keeps the divisions finite.
    const double total = std::max(totalMs, 1);
    if (wordCount == 1)
        return width / 3 + x0 + static_cast<int>((positionMs - originMs) / total * width / 3);
    // For several words the marker is clamped at the right edge of the chart area only.
    return std::min(static_cast<int>((positionMs - originMs) / total * width) + x0, x0 + width);
}

}  // namespace varnolt
