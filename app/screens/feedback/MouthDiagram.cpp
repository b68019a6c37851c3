/*
 * Shows either a consonant's mouth picture or a vowel chart drawn into an offscreen image, with
 * formant tracks added over time. showPhoneme picks the mode from the teacher's phoneme code, then
 * for a vowel redraws the chart and starts the timer. tmrTimer draws the chosen side's track a few
 * points per tick, and once that track is done it stops the timer and draws the other side's whole
 * track. The chart image, its coordinate range and the progress counters are shared by these
 * methods, and showPhoneme resets the counters before each animation.
 */
#include "screens/feedback/MouthDiagram.h"

#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

#include "analysis/PhonemeTable.h"
#include "data/Logs.h"
#include "widgets/SkinPictures.h"
#include "screens/feedback/PracticeServices.h"
#include "config/AppConfig.h"
#include "config/Session.h"

namespace varnolt {

namespace {
// The chart is drawn in its background picture's own pixel grid, at this many device pixels per
// grid pixel, so that it stays sharp when shown larger.
constexpr int kScale = 3;
const QSize kFallbackChartSize(260, 200);
}  // namespace

MouthDiagram::MouthDiagram(const PracticeServices& services, const AnalysisResult* r, bool small,
                           QWidget* parent)
    : QFrame(parent), m_services(services), m_result(r), m_smallPictures(small) {
    setObjectName(QStringLiteral("fmeMouthDiagram"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    imgMouth = new PictureBox(this);
    imgMouth->setObjectName(QStringLiteral("imgMouth"));
    imgMouth->setToolTip(m_services.text("CLICK_LARGER", "Click for a larger picture"));
    imgMouth->setCursor(Qt::PointingHandCursor);
    // The picture's click is forwarded only when a handler has been set, so an unset onClick is
    // ignored.
    imgMouth->onClick = [this] {
        if (onClick) onClick();
    };
    layout->addWidget(imgMouth);
    // The timer is created stopped; only showPhoneme starts it.
    tmr = new QTimer(this);
    tmr->setInterval(kTickMs);
    connect(tmr, &QTimer::timeout, this, &MouthDiagram::tmrTimer);
}

void MouthDiagram::clear() {
    tmr->stop();
    m_vowelChart = false;
    imgMouth->clear();
}

void MouthDiagram::stopAnimation() {
    tmr->stop();
}

bool MouthDiagram::animating() const {
    return tmr->isActive();
}

int MouthDiagram::teacherValue() const {
    const PhonemeResult* p = phonemeResultAt(m_result, true, m_word, m_syllable, m_phoneme);
    // 0 when there is no teacher phoneme at these indices.
    return p ? p->code : 0;
}

const VowelPlotPoints* MouthDiagram::trajectory(bool teacher) const {
    const PhonemeResult* p = phonemeResultAt(m_result, teacher, m_word, m_syllable, m_phoneme);
    // nullptr when that side has no phoneme at these indices; callers treat this the same as an
    // empty track.
    return p ? &p->vowelPoints : nullptr;
}

void MouthDiagram::showPhoneme(int w, int s, bool teacherSide, int p) {
    // Stops any running animation first so that its ticks don't draw into the new chart.
    tmr->stop();
    m_word = w;
    m_syllable = s;
    m_side = teacherSide;
    m_phoneme = p;
    // The mode follows the teacher's phoneme even when the learner's side is shown, so both sides
    // of one row get the same kind of picture.
    const int value = teacherValue();
    const PhonemeTable& table = m_services.phonemeTable;
    const int accent = m_services.session.currentAccentId;
    if (table.isVowel(accent, value) == 0) {
        m_vowelChart = false;
        imgMouth->setPictureFile(table.mouthFile(accent, value));
        return;
    }
    // A vowel, or a value the table does not know: the vowel chart.
    m_vowelChart = true;
    drawVowelChart();
    const VowelPlotPoints* points = trajectory(m_side);
    const int n = points ? int(points->size()) : 0;
    const PhonemeResult* ph = phonemeResultAt(m_result, m_side, m_word, m_syllable, m_phoneme);
    const int length = ph ? ph->end - ph->start : 0;
    m_nextIndex = 0;
    m_ticks = 0;
    m_drawnPoints = 0;
    m_otherDrawn = false;
    // Spreads the track's points over the phoneme's length, with at least 1 per point. For
    // example, a length of 400 with 10 points gives 40 per point, so each 80 ms tick draws about 2
    // more points. With no points it stays 1, and the first tick stops the timer.
    m_msPerPoint = n > 0 ? std::max(1, length / n) : 1;
    tmr->start();
}

void MouthDiagram::drawVowelChart() {
    // The widget is hidden while the chart image is rebuilt and is shown again with the finished
    // image.
    imgMouth->setVisible(false);
    const QString background = skinPictureFile(m_services.skin, QStringLiteral("MOUTH_IMAGE"));
    QSize size = pictureSize(background);
    if (size.isEmpty()) size = kFallbackChartSize;
    // The image has kScale times the pixels of the background grid. Its device pixel ratio lets
    // the painter still work in grid coordinates, so a 260x200 fallback chart becomes a 780x600
    // image.
    m_chart = QImage(size * kScale, QImage::Format_ARGB32_Premultiplied);
    m_chart.fill(Qt::white);
    m_chart.setDevicePixelRatio(kScale);
    QPainter painter(&m_chart);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap back = loadPicture(background, kScale, size);
    if (!back.isNull()) painter.drawPixmap(QRect(QPoint(0, 0), size), back);

    m_positions.clear();
    m_range = VowelChartRange();
    const PhonemeTable& table = m_services.phonemeTable;
    const int accent = m_services.session.currentAccentId;
    const int male = m_services.session.currentMale ? 1 : 0;
    {
        const VowelRange r = m_services.content.accentVowelRange(accent, male);
        m_range = {r.minX, r.maxX, r.minY, r.maxY};
        // Small enough that the tracks drawn over them stay visible.
        const int symbol = m_smallPictures ? 14 : 15;
        for (const AccentVowelRow& row : m_services.content.listAccentVowels(accent, male).rows) {
            const QPoint at = vowelChartPoint(m_range, row.x, row.y);
            m_positions.append({row.phonemeValue, at});
            const QString file = m_smallPictures ? table.smallPictureFile(accent, row.phonemeValue)
                                                 : table.pictureFile(accent, row.phonemeValue);
            const QPixmap picture = loadPicture(file, kScale, QSize(symbol, symbol));
            // Each symbol is drawn slightly see-through over the background.
            painter.setOpacity(0.85);
            if (!picture.isNull())
                painter.drawPixmap(QRect(at.x() - symbol / 2, at.y() - symbol / 2, symbol, symbol),
                                   picture);
        }
    }
    painter.end();
    imgMouth->setImage(m_chart);
    imgMouth->setVisible(true);
}

void MouthDiagram::drawPoints(bool teacher, int upTo) {
    const VowelPlotPoints* points = trajectory(teacher);
    if (!points || points->isEmpty() || m_chart.isNull()) return;
    const int n = int(points->size()) - 1;
    QPainter painter(&m_chart);
    painter.setRenderHint(QPainter::Antialiasing);
    // Every call repaints points 0 to upTo, so drawing repeats the earlier points and an upTo
    // beyond the end is clipped to the last index.
    for (int k = 0; k <= std::min(upTo, n); ++k) {
        const QPoint at = vowelChartPoint(m_range, (*points)[k].first, (*points)[k].second);
        // The colour depends on the side and on the point's place along the track, given as k out
        // of the last index n.
        const TrackColour c = vowelTrackColour(teacher, k, n);
        const QColor colour(c.red, c.green, c.blue);
        painter.setPen(QPen(colour, 3));
        painter.setBrush(colour);
        painter.drawEllipse(QRect(QPoint(at.x() - 2, at.y() - 2), QPoint(at.x() + 2, at.y() + 3)));
    }
    painter.end();
    imgMouth->setImage(m_chart);
}

void MouthDiagram::tmrTimer() {
    const bool debug = m_services.config.debugMode;
    // Writes a trace line on every tick; the debug flag is passed to writeTrace.
    writeTrace(QStringLiteral("mouth diagram timing running"), debug);
    ++m_ticks;
    const VowelPlotPoints* points = trajectory(m_side);
    const int n = points ? int(points->size()) : 0;
    if (m_nextIndex >= n) {
        tmr->stop();
        writeTrace(QStringLiteral("mouth diagram timing stopped"), debug);
        // Once the animated side is complete, the other side's whole track is drawn at once.
        drawPoints(!m_side, std::numeric_limits<int>::max());
        m_otherDrawn = true;
        return;
    }
    // The number of points due is counted from the ticks so far, not from how many were drawn.
    // With 40 per point, tick 3 gives 240/40 = 6, so points 0 to 6 are drawn and the next tick
    // continues from 7.
    const int upTo = std::min(n - 1, m_ticks * kTickMs / m_msPerPoint);
    drawPoints(m_side, upTo);
    m_drawnPoints = upTo + 1;
    m_nextIndex = upTo + 1;
}

QPair<QString, QString> MouthDiagram::tongueAdvice() const {
    // A missing side is passed on as an empty track.
    static const VowelPlotPoints kNone;
    const VowelPlotPoints* t = trajectory(true);
    const VowelPlotPoints* l = trajectory(false);
    const TongueAdvice keys =
        tongueAdviceKeys(t ? *t : kNone, l ? *l : kNone, m_services.skinValue("ENV_MOUTH_X", 100),
                         m_services.skinValue("ENV_MOUTH_Y", 100));
    // An empty key gives an empty string instead of going through textOf.
    QString vertical = keys.vertical.isEmpty() ? QString() : m_services.textOf(keys.vertical);
    QString horizontal = keys.horizontal.isEmpty() ? QString() : m_services.textOf(keys.horizontal);
    if (keys.horizontal == QLatin1String("TONGUE_FORWARD")) horizontal += QLatin1Char(' ');
    return {vertical, horizontal};
}

}  // namespace varnolt
