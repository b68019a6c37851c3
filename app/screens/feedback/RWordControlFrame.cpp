/*
 * Draws one word's curve from an analysis result as a small clickable chart with the word's text
 * above it. TWordChart scales its points to its own size and draws them as one polyline, taking
 * the vertical range either from the points or from a range fixed beforehand. TfmeWordControl
 * stacks a word label, a one-pixel rule and a chart inside a coloured border. It fills the chart
 * from the teacher's or the learner's waveform, pitch or loudness over the word's span of the
 * TLumeriseResult it holds. A press on the label or the chart highlights the word panel and hands
 * the control to OnClick. Each Draw method clears the chart before setting a range and a series,
 * so a range fixed for pitch never carries over into a waveform.
 */
#include "screens/feedback/RWordControlFrame.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "screens/components/SkinPictures.h"
#include "screens/feedback/FeedbackCommon.h"

namespace {
const QColor kSeriesColour(0, 131, 215);
}

TWordChart::TWordChart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chrt"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setCursor(Qt::PointingHandCursor);
}

// Also drops any fixed range, so the next SetSeries measures its own range unless SetRange comes
// first.
void TWordChart::Clear() {
    points.clear();
    fixedRange = false;
    update();
}

void TWordChart::SetSeries(QList<QPointF> values, int width) {
    points = std::move(values);
    penWidth = width;
    if (!fixedRange && !points.isEmpty()) {
        low = high = points.first().y();
        for (const QPointF& p : points) {
            low = std::min(low, p.y());
            high = std::max(high, p.y());
        }
        // A flat series, e.g. every y at 0, gets the range -1..1, so paintEvent never divides by a
        // zero height.
        if (high <= low) {
            low -= 1;
            high += 1;
        }
    }
    update();
}

// If hi is not above lo, the range becomes lo..lo+1; it holds until Clear.
void TWordChart::SetRange(double lo, double hi) {
    fixedRange = true;
    low = lo;
    high = hi > lo ? hi : lo + 1;
    update();
}

void TWordChart::paintEvent(QPaintEvent*) {
    // With fewer than two points nothing is drawn and only the white background shows.
    if (points.size() < 2) return;
    QPainter painter(this);
    // Antialiasing is used only for the wider pen of pitch and loudness; waveforms use width 1.
    painter.setRenderHint(QPainter::Antialiasing, penWidth > 1);
    // x is always scaled to the points' own extent, so padding points added by the caller shrink
    // the word's share of the width.
    double minX = points.first().x(), maxX = minX;
    for (const QPointF& p : points) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
    }
    if (maxX <= minX) maxX = minX + 1;
    const double w = width() - 1, h = height() - 1;
    QPolygonF line;
    line.reserve(points.size());
    // Maps minX..maxX onto 0..width-1 and high to the top, low to the bottom; e.g. with low 90,
    // high 211 and a height of 101, y 211 lands at 0 and y 90 at 100.
    for (const QPointF& p : points)
        line.append({(p.x() - minX) / (maxX - minX) * w, h - (p.y() - low) / (high - low) * h});
    painter.setPen(QPen(kSeriesColour, penWidth));
    painter.drawPolyline(line);
}

void TWordChart::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && OnClick) OnClick();
}

// The result is not copied: every Show and Draw call dereferences it, so it must stay valid while
// the control draws.
TfmeWordControl::TfmeWordControl(const TLumeriseResult* r, bool teacher, QWidget* parent)
    : QFrame(parent), result(r), teacherRow(teacher) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    pnlBorder = new QFrame(this);
    pnlBorder->setObjectName(QStringLiteral("pnlBorder"));
    pnlBorder->setAutoFillBackground(true);
    outer->addWidget(pnlBorder);
    auto* inner = new QVBoxLayout(pnlBorder);
    // The one-pixel margins let pnlBorder's colour show as a frame around the word, rule and
    // chart; setBorder changes only that colour.
    inner->setContentsMargins(1, 1, 1, 1);
    inner->setSpacing(0);

    pnlWord = MakePanel(pnlBorder, QStringLiteral("pnlWord"), SkinColour(TSkinColour::Control));
    pnlWord->setFixedHeight(20);
    auto* wordLayout = new QVBoxLayout(pnlWord);
    wordLayout->setContentsMargins(4, 0, 4, 0);
    lblWord = MakeLabel(pnlWord, QStringLiteral("lblWord"), QString());
    lblWord->setAlignment(Qt::AlignCenter);
    lblWord->setCursor(Qt::PointingHandCursor);
    lblWord->installEventFilter(this);
    wordLayout->addWidget(lblWord);
    inner->addWidget(pnlWord);

    pnlLine = MakePanel(pnlBorder, QStringLiteral("pnlLine"), Qt::black);
    pnlLine->setFixedHeight(1);
    inner->addWidget(pnlLine);

    pnlGraph = MakePanel(pnlBorder, QStringLiteral("pnlGraph"), Qt::white);
    auto* graphLayout = new QVBoxLayout(pnlGraph);
    graphLayout->setContentsMargins(0, 0, 0, 0);
    chrt = new TWordChart(pnlGraph);
    chrt->OnClick = [this] { clicked(); };
    graphLayout->addWidget(chrt);
    // Stretch 1 gives the chart all the height left after the fixed 20-pixel word panel and the
    // one-pixel rule.
    inner->addWidget(pnlGraph, 1);
    setBorder(QColor(192, 192, 192));
}

bool TfmeWordControl::eventFilter(QObject* watched, QEvent* event) {
    // The press is consumed so the label does not handle it as well.
    if (watched == lblWord && event->type() == QEvent::MouseButtonPress) {
        clicked();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void TfmeWordControl::clicked() {
    SetHighlight(true);
    if (OnClick) OnClick(this);
}

QString TfmeWordControl::Caption() const {
    return lblWord->text();
}

void TfmeWordControl::setBorder(const QColor& colour) {
    QPalette p = pnlBorder->palette();
    p.setColor(QPalette::Window, colour);
    pnlBorder->setPalette(p);
}

void TfmeWordControl::SetHighlight(bool on) {
    highlighted = on;
    QPalette p = pnlWord->palette();
    p.setColor(QPalette::Window, SkinColour(on ? TSkinColour::Highlight : TSkinColour::Control));
    pnlWord->setPalette(p);
}

void TfmeWordControl::ClearChart() {
    chrt->Clear();
}

// w -1 stands for the whole item: the label shows the item text and the waveform comes from the
// teacher's wave; an index out of range leaves the label empty. A marked word is highlighted in
// both rows but is red and underlined only in the learner's row; skipChart leaves the chart as it
// was.
void TfmeWordControl::ShowWordChart(int w, bool skipChart, bool isMarked, bool teacher) {
    word = w;
    teacherRow = teacher;
    marked = isMarked;
    QString text;
    if (w == -1)
        text = result->ItemText;
    else if (w >= 0 && w < result->WordResults.size())
        text = result->WordResults[w].Text;
    lblWord->setText(text);
    SetHighlight(isMarked);
    QFont font = StandardFont();
    const bool red = isMarked && !teacher;
    font.setUnderline(red);
    lblWord->setFont(font);
    QPalette p = lblWord->palette();
    p.setColor(QPalette::WindowText, red ? QColor(Qt::red) : QColor(Qt::black));
    lblWord->setPalette(p);
    if (!skipChart) DrawWaveform(w, teacher, false);
}

// Draws from the word and row stored by the last ShowWordChart; mode 3 is the waveform with a red
// border, and any mode other than 2, 3 or 4 is the plain waveform.
void TfmeWordControl::DrawMode(int mode) {
    switch (mode) {
        case 2:
            DrawPitch(word, teacherRow);
            break;
        case 3:
            DrawWaveform(word, teacherRow, true);
            break;
        case 4:
            DrawLoudness(word, teacherRow);
            break;
        default:
            DrawWaveform(word, teacherRow, false);
            break;
    }
}

// Example: a word spanning 1000 to 1600 gets flat points at 400 and 1000 before it and at 1600 and
// 2200 after it, so across the extent 400..2200 the word fills exactly the middle third.
void TfmeWordControl::addSingleWordPadding(QList<QPointF>& points, double first, double last,
                                           double height, bool before) {
    // A single word is drawn in the middle third, with empty stretches as long as the word on
    // both sides: the play marker counts on it.
    if (result->WordResults.size() != 1) return;
    if (before) {
        points.append({2 * first - last, height});
        points.append({first, height});
    } else {
        points.append({last, height});
        points.append({2 * last - first, height});
    }
}

void TfmeWordControl::DrawWaveform(int w, bool teacher, bool redBorder) {
    setBorder(redBorder ? QColor(Qt::red) : QColor(192, 192, 192));
    chrt->Clear();
    chrt->SetAutomaticRange();
    // The teacher's wave serves both the teacher row and the whole-item chart (w -1).
    const TSpan range = WordSampleRange(*result, w, teacher || w == -1);
    const QList<int16_t>& samples =
        (teacher || w == -1) ? result->TeacherWave : result->UserSamples;
    // Learner samples are thinned to every hundredth; every teacher sample is drawn.
    const int step = (teacher || w == -1) ? 1 : 100;
    QList<QPointF> points;
    addSingleWordPadding(points, range.first, range.second, 0, true);
    for (int x = range.first; x < range.second && x < samples.size(); x += step) {
        if (x < 0) continue;
        // Each sample goes in twice, once with its sign flipped, so the automatic range is
        // symmetric about zero and the polyline's vertical strokes form the waveform's envelope.
        points.append({double(x), double(samples[x])});
        points.append({double(x), -double(samples[x])});
    }
    addSingleWordPadding(points, range.first, range.second, 0, false);
    chrt->SetSeries(points, 1);
}

namespace {
// Example: min 100 and max 200 give lo 90 and hi 211. A constant curve gives lo equal to hi, which
// SetRange turns into lo..lo+1, and an empty curve gives 0..1.
void widenedRange(const QList<double>& curve, double& lo, double& hi) {
    if (curve.isEmpty()) {
        lo = 0;
        hi = 1;
        return;
    }
    const auto [mn, mx] = std::minmax_element(curve.begin(), curve.end());
    lo = *mn - (*mx - *mn) / 10.0;
    hi = *mx + (*mx - lo) / 10.0;
}
}  // namespace

void TfmeWordControl::DrawPitch(int w, bool teacher) {
    setBorder(QColor(192, 192, 192));
    chrt->Clear();
    const QList<double>& curve = teacher ? result->TeacherPitch : result->UserPitch;
    double lo, hi;
    // The range comes from the whole curve, not the word's span, so all word charts of a row share
    // one vertical scale; DrawLoudness does the same.
    widenedRange(curve, lo, hi);
    chrt->SetRange(lo, hi);
    const TSpan range = WordPitchRange(*result, w, teacher);
    QList<QPointF> points;
    // Padding sits at lo, the bottom edge, so the empty outer thirds draw as a flat line along the
    // floor.
    addSingleWordPadding(points, range.first, range.second, lo, true);
    // Indices below zero or past the curve's end are skipped.
    for (int x = std::max(0, range.first); x < range.second && x < curve.size(); ++x)
        points.append({double(x), curve[x]});
    addSingleWordPadding(points, range.first, range.second, lo, false);
    chrt->SetSeries(points, 2);
}

void TfmeWordControl::DrawLoudness(int w, bool teacher) {
    setBorder(QColor(192, 192, 192));
    chrt->Clear();
    const QList<double>& curve = teacher ? result->TeacherLoud : result->UserLoud;
    double lo, hi;
    widenedRange(curve, lo, hi);
    chrt->SetRange(lo, hi);
    const TSpan range = WordLoudnessRange(*result, w, teacher);
    QList<QPointF> points;
    addSingleWordPadding(points, range.first, range.second, lo, true);
    for (int x = std::max(0, range.first); x < range.second && x < curve.size(); ++x)
        points.append({double(x), curve[x]});
    addSingleWordPadding(points, range.first, range.second, lo, false);
    chrt->SetSeries(points, 2);
}
