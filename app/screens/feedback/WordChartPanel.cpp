/*
 * Builds a bordered frame that holds a caption strip, a one-pixel black rule and a WordChart, and
 * fills the chart from the AnalysisResult it points at. showWordChart stores the word, the row
 * side and the mark, sets the caption and by default draws the waveform. drawMode later redraws
 * that stored word in another mode. Each draw method resets the chart, picks the teacher or
 * learner data, asks the span helpers for the word's index range and passes the points to the
 * chart. A press on the caption or on the chart highlights the caption strip and reports the panel
 * through onClick.
 */
#include "screens/feedback/WordChartPanel.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "widgets/SkinPictures.h"
#include "screens/feedback/PracticeServices.h"

namespace varnolt {

WordChartPanel::WordChartPanel(const PracticeServices& services, const AnalysisResult* r,
                               bool teacher, QWidget* parent)
    : QFrame(parent), m_result(r), m_teacherRow(teacher), m_services(services) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    pnlBorder = new QFrame(this);
    pnlBorder->setObjectName(QStringLiteral("pnlBorder"));
    pnlBorder->setAutoFillBackground(true);
    outer->addWidget(pnlBorder);
    auto* inner = new QVBoxLayout(pnlBorder);
    // The one-pixel margin lets pnlBorder's own background show round its children, and that is
    // the border that setBorder recolours.
    inner->setContentsMargins(1, 1, 1, 1);
    inner->setSpacing(0);

    pnlWord =
        makePanel(pnlBorder, QStringLiteral("pnlWord"), m_services.colour(SkinColour::Control));
    pnlWord->setFixedHeight(20);
    auto* wordLayout = new QVBoxLayout(pnlWord);
    wordLayout->setContentsMargins(4, 0, 4, 0);
    lblWord = makeLabel(m_services.standardFont(), pnlWord, QStringLiteral("lblWord"), QString());
    lblWord->setAlignment(Qt::AlignCenter);
    lblWord->setCursor(Qt::PointingHandCursor);
    // A QLabel reports no clicks, so the panel filters the label's presses to treat a press on the
    // caption as a click on the panel.
    lblWord->installEventFilter(this);
    wordLayout->addWidget(lblWord);
    inner->addWidget(pnlWord);

    pnlLine = makePanel(pnlBorder, QStringLiteral("pnlLine"), Qt::black);
    pnlLine->setFixedHeight(1);
    inner->addWidget(pnlLine);

    pnlGraph = makePanel(pnlBorder, QStringLiteral("pnlGraph"), Qt::white);
    auto* graphLayout = new QVBoxLayout(pnlGraph);
    graphLayout->setContentsMargins(0, 0, 0, 0);
    chrt = new WordChart(pnlGraph);
    // A click on the chart takes the same path as a click on the caption.
    chrt->onClick = [this] { clicked(); };
    graphLayout->addWidget(chrt);
    // Stretch 1 gives the graph all the height left over after the 20-pixel caption and the
    // 1-pixel rule.
    inner->addWidget(pnlGraph, 1);
    setBorder(QColor(192, 192, 192));
}

bool WordChartPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lblWord && event->type() == QEvent::MouseButtonPress) {
        clicked();
        // Returning true consumes the press, so the label does not handle it any further.
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void WordChartPanel::clicked() {
    // The highlight is set before onClick runs, so the handler already sees highlighted() as true.
    setHighlight(true);
    if (onClick) onClick(this);
}

QString WordChartPanel::caption() const {
    return lblWord->text();
}

void WordChartPanel::setBorder(const QColor& colour) {
    QPalette p = pnlBorder->palette();
    p.setColor(QPalette::Window, colour);
    pnlBorder->setPalette(p);
}

void WordChartPanel::setHighlight(bool on) {
    m_highlighted = on;
    QPalette p = pnlWord->palette();
    p.setColor(QPalette::Window,
               m_services.colour(on ? SkinColour::Highlight : SkinColour::Control));
    pnlWord->setPalette(p);
}

void WordChartPanel::clearChart() {
    chrt->clear();
}

void WordChartPanel::showWordChart(int w, bool skipChart, bool isMarked, bool teacher) {
    m_word = w;
    m_teacherRow = teacher;
    m_marked = isMarked;
    QString text;
    // −1 stands for the whole item and is captioned with the item text; an index outside
    // wordResults leaves the caption empty.
    if (w == -1)
        text = m_result->itemText;
    else if (w >= 0 && w < m_result->wordResults.size())
        text = m_result->wordResults[w].text;
    lblWord->setText(text);
    setHighlight(isMarked);
    QFont font = m_services.standardFont();
    // A marked word is underlined in red only in the learner row; in the teacher row the mark
    // shows only through the highlight set above.
    const bool red = isMarked && !teacher;
    font.setUnderline(red);
    lblWord->setFont(font);
    QPalette p = lblWord->palette();
    p.setColor(QPalette::WindowText, red ? QColor(Qt::red) : QColor(Qt::black));
    lblWord->setPalette(p);
    // With skipChart the caption and mark change but the chart keeps what it already shows.
    if (!skipChart) drawWaveform(w, teacher, false);
}

void WordChartPanel::drawMode(int mode) {
    // Every mode reuses the word and row stored by showWordChart (word −1 if it was never called),
    // and any number other than 2, 3 or 4 falls back to the plain waveform.
    switch (mode) {
        case 2:
            drawPitch(m_word, m_teacherRow);
            break;
        case 3:
            drawWaveform(m_word, m_teacherRow, true);
            break;
        case 4:
            drawLoudness(m_word, m_teacherRow);
            break;
        default:
            drawWaveform(m_word, m_teacherRow, false);
            break;
    }
}

void WordChartPanel::addSingleWordPadding(QList<QPointF>& points, double first, double last,
                                           double height, bool before) {
    // A single word is drawn in the middle third, with empty stretches as long as the word on
    // both sides: the play marker counts on it.
    if (m_result->wordResults.size() != 1) return;
    if (before) {
        // A word over 100..160 gets (40, height) and (100, height) before it and (160, height) and
        // (220, height) after it, so the x extent is 40..220 and the word fills the middle 60.
        points.append({2 * first - last, height});
        points.append({first, height});
    } else {
        points.append({last, height});
        points.append({2 * last - first, height});
    }
}

void WordChartPanel::drawWaveform(int w, bool teacher, bool redBorder) {
    // Only the waveform drawn for mode 3 has a red border; every other draw resets it to grey.
    setBorder(redBorder ? QColor(Qt::red) : QColor(192, 192, 192));
    chrt->clear();
    chrt->setAutomaticRange();
    // The whole item (w == −1) always draws from the teacher's display wave, even in the learner
    // row.
    const Span range = wordSampleRange(*m_result, w, teacher || w == -1);
    const QList<int16_t>& samples =
        (teacher || w == -1) ? m_result->teacherWave : m_result->userSamples;
    // Learner samples are thinned to every 100th one; the teacher's display wave is drawn sample
    // by sample.
    const int step = (teacher || w == -1) ? 1 : 100;
    QList<QPointF> points;
    addSingleWordPadding(points, range.first, range.second, 0, true);
    // Each sample becomes a vertical stroke from +v to −v at one x, which gives the mirrored look.
    // The loop stops at the end of the samples even if the span runs past it, and it skips
    // negative indexes.
    for (int x = range.first; x < range.second && x < samples.size(); x += step) {
        if (x < 0) continue;
        points.append({double(x), double(samples[x])});
        points.append({double(x), -double(samples[x])});
    }
    addSingleWordPadding(points, range.first, range.second, 0, false);
    chrt->setSeries(points, 1);
}

namespace {
// Pads the curve's extent by a tenth below and above; the upper tenth is measured from the lowered
// lo, so it comes out a little larger. A curve over 10..60 gives lo = 5 and hi = 60 + 5.5 = 65.5.
// An empty curve gets 0..1, and a flat one is widened by setRange.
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

void WordChartPanel::drawPitch(int w, bool teacher) {
    setBorder(QColor(192, 192, 192));
    chrt->clear();
    // The vertical range comes from the whole curve and not from this word's stretch, so every
    // word of one side is drawn on the same scale.
    const QList<double>& curve = teacher ? m_result->teacherPitch : m_result->userPitch;
    double lo, hi;
    widenedRange(curve, lo, hi);
    chrt->setRange(lo, hi);
    const Span range = wordPitchRange(*m_result, w, teacher);
    QList<QPointF> points;
    // The padding lies at lo, so the empty stretches run along the bottom edge of the chart.
    addSingleWordPadding(points, range.first, range.second, lo, true);
    for (int x = std::max(0, range.first); x < range.second && x < curve.size(); ++x)
        points.append({double(x), curve[x]});
    addSingleWordPadding(points, range.first, range.second, lo, false);
    // A pen two pixels wide also turns on antialiasing in WordChart::paintEvent.
    chrt->setSeries(points, 2);
}

void WordChartPanel::drawLoudness(int w, bool teacher) {
    setBorder(QColor(192, 192, 192));
    chrt->clear();
    // This works the same way as drawPitch, but on the loudness curves.
    const QList<double>& curve = teacher ? m_result->teacherLoud : m_result->userLoud;
    double lo, hi;
    widenedRange(curve, lo, hi);
    chrt->setRange(lo, hi);
    const Span range = wordLoudnessRange(*m_result, w, teacher);
    QList<QPointF> points;
    addSingleWordPadding(points, range.first, range.second, lo, true);
    for (int x = std::max(0, range.first); x < range.second && x < curve.size(); ++x)
        points.append({double(x), curve[x]});
    addSingleWordPadding(points, range.first, range.second, lo, false);
    chrt->setSeries(points, 2);
}

}  // namespace varnolt
