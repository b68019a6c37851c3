#include "screens/feedback/MouthDiagram.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

#include "analysis/PhonemeTable.h"
#include "data/Logs.h"
#include "widgets/PictureButton.h"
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

const PhonemeResult* phonemeAt(const AnalysisResult* r, bool teacher, int word, int syllable,
                                int phoneme) {
    if (!r || !phonemeExists(*r, teacher, word, syllable, phoneme)) return nullptr;
    const WordResult& w = r->wordResults[word];
    return &(teacher ? w.teacherSyllables : w.learnerSyllables)[syllable].phonemes[phoneme];
}

void fill(QWidget* w, const QColor& colour) {
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
}
}  // namespace

// ---- PictureBox ------------------------------------------------------------------------------

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {}

void PictureBox::setImage(const QImage& i) {
    m_image = i;
    m_file.clear();
    update();
}

void PictureBox::setPictureFile(const QString& f) {
    m_image = QImage();
    m_file = pictureSize(f).isEmpty() ? QString() : f;
    update();
}

void PictureBox::clear() {
    m_image = QImage();
    m_file.clear();
    update();
}

QRectF PictureBox::target(const QSizeF& size) const {
    if (size.isEmpty()) return {};
    const QSizeF fitted = size.scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
    return {(width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
            fitted.height()};
}

void PictureBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_image.isNull()) {
        painter.drawImage(target(QSizeF(m_image.size()) / m_image.devicePixelRatio()), m_image);
    } else if (!m_file.isEmpty()) {
        const QRectF r = target(QSizeF(pictureSize(m_file)));
        painter.drawPixmap(r, loadPicture(m_file, devicePixelRatioF(), r.size().toSize()), QRectF());
    }
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && onClick) onClick();
}

// ---- MouthDiagram -------------------------------------------------------------------------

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
    imgMouth->onClick = [this] {
        if (onClick) onClick();
    };
    layout->addWidget(imgMouth);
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
    const PhonemeResult* p = phonemeAt(m_result, true, m_word, m_syllable, m_phoneme);
    return p ? p->code : 0;
}

const VowelPlotPoints* MouthDiagram::trajectory(bool teacher) const {
    const PhonemeResult* p = phonemeAt(m_result, teacher, m_word, m_syllable, m_phoneme);
    return p ? &p->vowelPoints : nullptr;
}

void MouthDiagram::showPhoneme(int w, int s, bool teacherSide, int p) {
    tmr->stop();
    m_word = w;
    m_syllable = s;
    m_side = teacherSide;
    m_phoneme = p;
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
    const PhonemeResult* ph = phonemeAt(m_result, m_side, m_word, m_syllable, m_phoneme);
    const int length = ph ? ph->end - ph->start : 0;
    m_nextIndex = 0;
    m_ticks = 0;
    m_drawnPoints = 0;
    m_otherDrawn = false;
    m_msPerPoint = n > 0 ? std::max(1, length / n) : 1;
    tmr->start();
}

void MouthDiagram::drawVowelChart() {
    imgMouth->setVisible(false);
    const QString background = skinPictureFile(m_services.skin, QStringLiteral("MOUTH_IMAGE"));
    QSize size = pictureSize(background);
    if (size.isEmpty()) size = kFallbackChartSize;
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
    for (int k = 0; k <= std::min(upTo, n); ++k) {
        const QPoint at = vowelChartPoint(m_range, (*points)[k].first, (*points)[k].second);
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
    writeTrace(QStringLiteral("mouth diagram timing running"), debug);
    ++m_ticks;
    const VowelPlotPoints* points = trajectory(m_side);
    const int n = points ? int(points->size()) : 0;
    if (m_nextIndex >= n) {
        tmr->stop();
        writeTrace(QStringLiteral("mouth diagram timing stopped"), debug);
        drawPoints(!m_side, std::numeric_limits<int>::max());
        m_otherDrawn = true;
        return;
    }
    const int upTo = std::min(n - 1, m_ticks * kTickMs / m_msPerPoint);
    drawPoints(m_side, upTo);
    m_drawnPoints = upTo + 1;
    m_nextIndex = upTo + 1;
}

QPair<QString, QString> MouthDiagram::tongueAdvice() const {
    static const VowelPlotPoints kNone;
    const VowelPlotPoints* t = trajectory(true);
    const VowelPlotPoints* l = trajectory(false);
    const TongueAdvice keys =
        tongueAdviceKeys(t ? *t : kNone, l ? *l : kNone, m_services.skinValue("ENV_MOUTH_X", 100),
                         m_services.skinValue("ENV_MOUTH_Y", 100));
    QString vertical = keys.vertical.isEmpty() ? QString() : m_services.textOf(keys.vertical);
    QString horizontal = keys.horizontal.isEmpty() ? QString() : m_services.textOf(keys.horizontal);
    if (keys.horizontal == QLatin1String("TONGUE_FORWARD")) horizontal += QLatin1Char(' ');
    return {vertical, horizontal};
}

// ---- LargeMouthDialog ---------------------------------------------------------------------------

namespace {
QWidget* phonemeCell(const PracticeServices& services, QWidget* parent, const QString& name,
                     PictureButton** play, PictureBox** picture) {
    QWidget* cell = makePanel(parent, name, services.colour(SkinColour::Control));
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(6, 4, 6, 4);
    *play = new PictureButton(cell);
    (*play)->setFixedSize(22, 22);
    (*play)->setSkinImages(services.skin, QStringLiteral("BTN_PLAY_SMALL"),
                           QStringLiteral("BTN_PLAY_SMALL_HOVER"));
    *picture = new PictureBox(cell);
    (*picture)->setFixedSize(44, 44);
    (*picture)->setCursor(Qt::PointingHandCursor);
    layout->addWidget(*play);
    layout->addWidget(*picture);
    return cell;
}
}  // namespace

LargeMouthDialog::LargeMouthDialog(const PracticeServices& services, const AnalysisResult* r, int w,
                                   int s, int p, bool teacherSide, QWidget* parent)
    : QDialog(parent), m_services(services), m_result(r), m_word(w), m_syllable(s), m_phoneme(p) {
    setObjectName(QStringLiteral("frmLargeMouth"));
    setWindowTitle(m_services.text("FM_TITLE", "Mouth position"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    fill(this, m_services.colour(SkinColour::Control));
    resize(720, 520);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->setSpacing(12);

    auto* left = new QVBoxLayout;
    lblFeedback = makeLabel(m_services.standardFont(), this, QStringLiteral("lblFeedback"),
                            m_services.text("FEEDBACK", "Feedback"));
    QFont title = lblFeedback->font();
    title.setBold(true);
    title.setPointSize(title.pointSize() + 3);
    lblFeedback->setFont(title);
    left->addWidget(lblFeedback);

    auto* cells = new QGridLayout;
    lblYou = makeLabel(m_services.standardFont(), this, QStringLiteral("lblYou"),
                       m_services.text("STUDENT", "Student"));
    lblTeacher = makeLabel(m_services.standardFont(), this, QStringLiteral("lblTeacher"),
                           m_services.text("TEACHER", "Teacher"));
    pnlLearnerPhoneme = phonemeCell(m_services, this, QStringLiteral("pnlStudentPhoneme"),
                                    &imgHoverYou, &imgPhnmLearner);
    pnlTeacherPhoneme = phonemeCell(m_services, this, QStringLiteral("pnlTeacherPhoneme"),
                                    &imgHoverTeacher, &imgTeacherPhoneme);
    cells->addWidget(lblYou, 0, 0);
    cells->addWidget(lblTeacher, 0, 1);
    cells->addWidget(pnlLearnerPhoneme, 1, 0);
    cells->addWidget(pnlTeacherPhoneme, 1, 1);
    left->addLayout(cells);

    lblIns1 = makeLabel(m_services.standardFont(), this, QStringLiteral("lblIns1"), QString());
    lblIns2 = makeLabel(m_services.standardFont(), this, QStringLiteral("lblIns2"), QString());
    for (QLabel* l : {lblIns1, lblIns2}) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        l->setWordWrap(true);
        left->addWidget(l);
    }
    lblWrongSound = makeLabel(m_services.standardFont(), this, QStringLiteral("lblWrongSound"),
                              m_services.text("SOUND_UNCLEAR", "Your sound was more like this:"));
    lblWrongSound->setWordWrap(true);
    left->addWidget(lblWrongSound);
    imgWrong = new PictureBox(this);
    imgWrong->setObjectName(QStringLiteral("imgWrong"));
    imgWrong->setFixedSize(150, 150);
    left->addWidget(imgWrong);
    left->addStretch(1);

    pnlLabels = new QWidget(this);
    pnlLabels->setObjectName(QStringLiteral("pnlLabels"));
    auto* legend = new QVBoxLayout(pnlLabels);
    legend->setContentsMargins(0, 0, 0, 0);
    lblDef1 = makeLabel(m_services.standardFont(), pnlLabels, QStringLiteral("lblDef1"),
                        m_services.text("YOUR_COLORS", "Your sound: blue to purple"));
    lblDef2 = makeLabel(m_services.standardFont(), pnlLabels, QStringLiteral("lblDef2"),
                        m_services.text("TEACHER_COLORS", "Teacher's sound: green to cyan"));
    // Each legend line in the colour its track starts with.
    QPalette you = lblDef1->palette();
    you.setColor(QPalette::WindowText, QColor(40, 40, 230));
    lblDef1->setPalette(you);
    QPalette teacherColours = lblDef2->palette();
    teacherColours.setColor(QPalette::WindowText, QColor(0, 150, 90));
    lblDef2->setPalette(teacherColours);
    legend->addWidget(lblDef1);
    legend->addWidget(lblDef2);
    left->addWidget(pnlLabels);

    imgCancel = new PictureButton(this);
    imgCancel->setObjectName(QStringLiteral("imgCancel"));
    imgCancel->setFixedSize(90, 32);
    imgCancel->setSkinImages(m_services.skin, QStringLiteral("BTN_DONE"),
                             QStringLiteral("BTN_DONE_HOVER"));
    imgCancel->setToolTip(m_services.text("CLOSE", "Close"));
    imgCancel->onClick = [this](PictureButton*) { accept(); };
    left->addWidget(imgCancel, 0, Qt::AlignLeft);

    outer->addLayout(left, 0);
    mouthDiagram = new MouthDiagram(m_services, m_result, false, this);
    outer->addWidget(mouthDiagram, 1);

    // What the learner said and what was expected.
    const PhonemeResult* t = phonemeAt(m_result, true, w, s, p);
    const PhonemeResult* l = phonemeAt(m_result, false, w, s, p);
    const int a = t ? t->code : 0;
    const int b = l ? l->code : 0;
    pnlLabels->setVisible(b > 0);
    const PhonemeTable& table = m_services.phonemeTable;
    const int accent = m_services.session.currentAccentId;
    imgTeacherPhoneme->setPictureFile(table.pictureFile(accent, a));
    imgPhnmLearner->setPictureFile(table.pictureFile(accent, a));
    imgWrong->setPictureFile(table.mouthFile(accent, b));
    imgWrong->setVisible(b != a);
    lblWrongSound->setVisible(b != a);

    imgHoverYou->onClick = [this](PictureButton*) { showSide(false); };
    imgPhnmLearner->onClick = [this] { showSide(false); };
    imgHoverTeacher->onClick = [this](PictureButton*) { showSide(true); };
    imgTeacherPhoneme->onClick = [this] { showSide(true); };
    showSide(teacherSide);
}

LargeMouthDialog::~LargeMouthDialog() {
    mouthDiagram->stopAnimation();
}

void LargeMouthDialog::showSide(bool teacher) {
    fill(pnlTeacherPhoneme,
         m_services.colour(teacher ? SkinColour::Highlight : SkinColour::Control));
    fill(pnlLearnerPhoneme,
         m_services.colour(teacher ? SkinColour::Control : SkinColour::Highlight));
    mouthDiagram->showPhoneme(m_word, m_syllable, teacher, m_phoneme);
    const QPair<QString, QString> advice = mouthDiagram->tongueAdvice();
    const bool any = !advice.first.isEmpty() || !advice.second.isEmpty();
    lblIns1->setText(advice.first);
    lblIns2->setText(advice.second.trimmed());
    lblIns1->setVisible(any);
    lblIns2->setVisible(any);
    if (playPhoneme) playPhoneme(m_word, m_syllable, teacher, m_phoneme);
}

void LargeMouthDialog::closeEvent(QCloseEvent* event) {
    mouthDiagram->stopAnimation();
    QDialog::closeEvent(event);
}

void LargeMouthDialog::done(int r) {
    mouthDiagram->stopAnimation();
    QDialog::done(r);
}

}  // namespace varnolt
