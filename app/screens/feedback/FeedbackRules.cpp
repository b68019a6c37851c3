#include "screens/feedback/FeedbackRules.h"

#include <algorithm>
#include <cstdlib>

QPoint VowelChartPoint(const TVowelChartRange& r, int f2, int f1) {
    const double spanX = r.MaxX - r.MinX;
    const double spanY = r.MaxY - r.MinY;
    if (spanX <= 0 || spanY <= 0) return {kVowelChartLeft, kVowelChartTop};
    const int x =
        kVowelChartLeft + static_cast<int>(kVowelChartWidth * (1.0 - (f2 - r.MinX) / spanX));
    const int y = kVowelChartTop + static_cast<int>(kVowelChartHeight * (f1 - r.MinY) / spanY);
    return {x, y};
}

TTrackColour VowelTrackColour(bool teacher, int k, int n) {
    const int shade = static_cast<int>(double(k) / std::max(n, 1) * 255.0);
    if (teacher) return {0, 255, shade};
    return {shade, 0, 255};
}

namespace {
void means(const TVowelPlotPoints& points, double& f2, double& f1) {
    f2 = f1 = 0.0;
    if (points.isEmpty()) return;
    for (const TVowelPlotPoint& p : points) {
        f2 += p.first;
        f1 += p.second;
    }
    f2 /= points.size();
    f1 /= points.size();
}
}  // namespace

TTongueAdvice TongueAdviceKeys(const TVowelPlotPoints& teacher, const TVowelPlotPoints& learner,
                               int limitX, int limitY) {
    double tF2, tF1, lF2, lF1;
    means(teacher, tF2, tF1);
    means(learner, lF2, lF1);
    TTongueAdvice advice;
    // A higher F2 means the tongue is further forward; a higher F1 means the mouth is more open
    // and the tongue lower.
    if (std::abs(lF2 - tF2) > limitX)
        advice.Horizontal =
            lF2 > tF2 ? QStringLiteral("TONGUE_BACK") : QStringLiteral("TONGUE_FORWARD");
    if (std::abs(lF1 - tF1) > limitY)
        advice.Vertical = lF1 > tF1 ? QStringLiteral("TONGUE_UP") : QStringLiteral("TONGUE_DOWN");
    return advice;
}

QList<TComparisonRow> ComparisonRows(const TLumeriseResult& result, int word,
                                     TComparisonKind kind) {
    QList<TComparisonRow> rows;
    if (word < 0 || word >= result.WordResults.size()) return rows;
    const TWordResult& w = result.WordResults[word];
    const auto value = [kind](const TSyllableResult& s) -> double {
        switch (kind) {
            case TComparisonKind::Pitch:
                return s.Pitch;
            case TComparisonKind::Loudness:
                return s.Loudness;
            case TComparisonKind::Timing:
                return s.Duration;
        }
        return 0.0;
    };
    const int count = int(w.StudentSyllables.size());
    double largest = kind == TComparisonKind::Timing ? 1.0 : 0.0;
    for (int i = 0; i < count; ++i) {
        largest = std::max(largest, value(w.StudentSyllables[i]));
        if (i < w.TeacherSyllables.size())
            largest = std::max(largest, value(w.TeacherSyllables[i]));
    }
    const int tolerance = kind == TComparisonKind::Timing ? 30 : 15;
    QString low, high;
    switch (kind) {
        case TComparisonKind::Pitch:
            low = QStringLiteral("PITCH_LOW");
            high = QStringLiteral("PITCH_HIGH");
            break;
        case TComparisonKind::Loudness:
            low = QStringLiteral("LOUDNESS_LOW");
            high = QStringLiteral("LOUDNESS_HIGH");
            break;
        case TComparisonKind::Timing:
            low = QStringLiteral("TIMING_SHORT");
            high = QStringLiteral("TIMING_LONG");
            break;
    }
    for (int i = 0; i < count; ++i) {
        const TSyllableResult& learner = w.StudentSyllables[i];
        const double teacherValue =
            i < w.TeacherSyllables.size() ? value(w.TeacherSyllables[i]) : 0.0;
        TComparisonRow row;
        row.Syllable = i;
        if (i == 0) row.WordText = w.Text;
        row.SyllableText = learner.Text;
        if (largest > 0) {
            row.Learner = static_cast<int>(value(learner) / largest * 100.0);
            row.Teacher = static_cast<int>(teacherValue / largest * 100.0);
        }
        if (row.Learner < row.Teacher - tolerance)
            row.CommentKey = low;
        else if (row.Teacher + tolerance < row.Learner)
            row.CommentKey = high;
        rows.append(row);
    }
    return rows;
}

int WorstWord(const TLumeriseResult& result) {
    int worst = -1;
    for (int i = 0; i < result.WordResults.size(); ++i)
        if (worst < 0 ||
            result.WordResults[i].Pronunciation < result.WordResults[worst].Pronunciation)
            worst = i;
    return worst;
}

QList<int> WordChartWidths(const TLumeriseResult& result, bool teacher, int panelWidth) {
    QList<int> widths;
    const int words = int(result.WordResults.size());
    const double total = SpeechLength(result, teacher);
    int used = 0;
    for (int i = 0; i < words; ++i) {
        int width;
        if (i == words - 1) {
            width = std::max(0, panelWidth - used);
        } else {
            const TSpan span = WordSpan(result, teacher, i);
            width = std::max(0, static_cast<int>((span.second - span.first) / total * panelWidth));
        }
        widths.append(width);
        used += width;
    }
    return widths;
}

int MarkerLeft(int positionMs, int originMs, int totalMs, int x0, int width, int wordCount) {
    const double total = std::max(totalMs, 1);
    if (wordCount == 1)
        return width / 3 + x0 + static_cast<int>((positionMs - originMs) / total * width / 3);
    return std::min(static_cast<int>((positionMs - originMs) / total * width) + x0, x0 + width);
}
