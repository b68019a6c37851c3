/*
 * Shows the mouth or tongue position for one phoneme of an analysis result. TPictureBox paints
 * either a ready image or a picture file, fitted and centred. TfmeMouthDiagram takes a word,
 * syllable, phoneme and side through ShowPhoneme; it shows a mouth picture for a non-vowel, or
 * draws a vowel chart and then animates the chosen side's vowel track with its timer, adding the
 * other side's whole track when the first is done. TfrmLargeMouth is a dialog around a large
 * diagram with the learner's and teacher's cells, tongue advice and the sound that was heard; each
 * side choice redraws the diagram and plays the phoneme. The dialog stops the diagram's timer on
 * every way it closes.
 */
#include "screens/feedback/RMouthDiagramFrame.h"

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

#include "audio/client/TPhonemeInformationUnit.h"
#include "data/Logs.h"
#include "screens/components/ImageHover.h"
#include "screens/components/SkinPictures.h"
#include "screens/feedback/FeedbackCommon.h"
#include "shell/DUtilitiesDatamodule.h"

namespace {
// The chart is drawn in its background picture's own pixel grid, at this many device pixels per
// grid pixel, so that it stays sharp when shown larger.
constexpr int kScale = 3;
// The chart size used when the skin's MOUTH_IMAGE picture has no size.
const QSize kFallbackChartSize(260, 200);

const TPhonemeResult* phonemeAt(const TLumeriseResult* r, bool teacher, int word, int syllable,
                                int phoneme) {
    // Null both for a missing result and for any position PhonemeExists rejects, so callers test
    // only the pointer.
    if (!r || !PhonemeExists(*r, teacher, word, syllable, phoneme)) return nullptr;
    const TWordResult& w = r->WordResults[word];
    return &(teacher ? w.TeacherSyllables : w.StudentSyllables)[syllable].Phonemes[phoneme];
}

void fill(QWidget* w, const QColor& colour) {
    // The palette colour is painted only because auto fill is switched on first.
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
}
}  // namespace

// ---- TPictureBox ------------------------------------------------------------------------------

TPictureBox::TPictureBox(QWidget* parent) : QWidget(parent) {}

void TPictureBox::SetImage(const QImage& i) {
    // image and file are kept exclusive: setting one clears the other.
    image = i;
    file.clear();
    update();
}

void TPictureBox::SetPictureFile(const QString& f) {
    image = QImage();
    // A file whose picture size is empty is dropped, so the box paints nothing for it.
    file = PictureSize(f).isEmpty() ? QString() : f;
    update();
}

void TPictureBox::Clear() {
    image = QImage();
    file.clear();
    update();
}

QRectF TPictureBox::target(const QSizeF& size) const {
    // An empty size gives an empty rectangle, which draws nothing.
    if (size.isEmpty()) return {};
    // The picture keeps its aspect ratio and is centred; example: a 50×50 picture in a 200×100 box
    // becomes 100×100 at x 50, y 0.
    const QSizeF fitted = size.scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
    return {(width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
            fitted.height()};
}

void TPictureBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!image.isNull()) {
        // Dividing by the device pixel ratio gives the image's logical size, so a chart drawn at
        // kScale is fitted by its grid size.
        painter.drawImage(target(QSizeF(image.size()) / image.devicePixelRatio()), image);
    } else if (!file.isEmpty()) {
        const QRectF r = target(QSizeF(PictureSize(file)));
        // The file is loaded on each paint at the box's pixel ratio and at the target size, so it
        // stays sharp at whatever size the box has.
        painter.drawPixmap(r, LoadPicture(file, devicePixelRatioF(), r.size().toSize()), QRectF());
    }
}

void TPictureBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && OnClick) OnClick();
}

// ---- TfmeMouthDiagram -------------------------------------------------------------------------

TfmeMouthDiagram::TfmeMouthDiagram(const TLumeriseResult* r, bool small, QWidget* parent)
    : QFrame(parent), result(r), smallPictures(small) {
    setObjectName(QStringLiteral("fmeMouthDiagram"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    imgMouth = new TPictureBox(this);
    imgMouth->setObjectName(QStringLiteral("imgMouth"));
    imgMouth->setToolTip(UiText("CLICK_LARGER", "Click for a larger picture"));
    imgMouth->setCursor(Qt::PointingHandCursor);
    imgMouth->OnClick = [this] {
        if (OnClick) OnClick();
    };
    layout->addWidget(imgMouth);
    tmr = new QTimer(this);
    // Each timeout draws more of the vowel track in tmrTimer.
    tmr->setInterval(kTickMs);
    connect(tmr, &QTimer::timeout, this, &TfmeMouthDiagram::tmrTimer);
}

void TfmeMouthDiagram::Clear() {
    // Stopping the timer first keeps a running animation from drawing onto the chart after it is
    // cleared.
    tmr->stop();
    vowelChart = false;
    imgMouth->Clear();
}

void TfmeMouthDiagram::StopAnimation() {
    tmr->stop();
}

bool TfmeMouthDiagram::Animating() const {
    return tmr->isActive();
}

int TfmeMouthDiagram::teacherValue() const {
    // The teacher's phoneme code at the stored position, 0 when that phoneme does not exist.
    const TPhonemeResult* p = phonemeAt(result, true, word, syllable, phoneme);
    return p ? p->Code : 0;
}

const TVowelPlotPoints* TfmeMouthDiagram::trajectory(bool teacher) const {
    const TPhonemeResult* p = phonemeAt(result, teacher, word, syllable, phoneme);
    return p ? &p->VowelPoints : nullptr;
}

void TfmeMouthDiagram::ShowPhoneme(int w, int s, bool teacherSide, int p) {
    // A running animation is stopped before the position changes, because tmrTimer reads word,
    // syllable, phoneme and side on every tick.
    tmr->stop();
    word = w;
    syllable = s;
    side = teacherSide;
    phoneme = p;
    // The kind of picture always follows the teacher's phoneme, whichever side is shown.
    const int value = teacherValue();
    TPhonemeInformation* table = PracticeServices.PhonemeTable();
    const int accent = CurrentAccent();
    // IsVowel returning 0 marks a non-vowel: its mouth picture is shown and no animation starts.
    if (table && table->IsVowel(accent, value) == 0) {
        vowelChart = false;
        imgMouth->SetPictureFile(table->MouthFile(accent, value));
        return;
    }
    // A vowel, or a value the table does not know: the vowel chart.
    vowelChart = true;
    drawVowelChart();
    const TVowelPlotPoints* points = trajectory(side);
    const int n = points ? int(points->size()) : 0;
    const TPhonemeResult* ph = phonemeAt(result, side, word, syllable, phoneme);
    // The chosen side's phoneme length, End minus Start, or 0 when that phoneme does not exist.
    const int length = ph ? ph->End - ph->Start : 0;
    nextIndex = 0;
    ticks = 0;
    drawnPoints = 0;
    otherDrawn = false;
    // msPerPoint spreads the track's points over that length and is at least 1, so the division in
    // tmrTimer never divides by zero; e.g. length 300 with 10 points gives 30, and a track with no
    // points gives 1.
    msPerPoint = n > 0 ? std::max(1, length / n) : 1;
    tmr->start();
}

void TfmeMouthDiagram::drawVowelChart() {
    // The picture box is hidden while the chart is redrawn and shown again once the new image is
    // set.
    imgMouth->setVisible(false);
    const QString background = SkinPictureFile(QStringLiteral("MOUTH_IMAGE"));
    QSize size = PictureSize(background);
    if (size.isEmpty()) size = kFallbackChartSize;
    // The image holds kScale device pixels per grid pixel and declares that ratio, so the painter
    // below draws in the background's grid coordinates.
    chart = QImage(size * kScale, QImage::Format_ARGB32_Premultiplied);
    chart.fill(Qt::white);
    chart.setDevicePixelRatio(kScale);
    QPainter painter(&chart);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap back = LoadPicture(background, kScale, size);
    if (!back.isNull()) painter.drawPixmap(QRect(QPoint(0, 0), size), back);

    positions.clear();
    // range and positions are rebuilt on every draw; without a database the chart keeps only its
    // background and a default range.
    range = TVowelChartRange();
    TDatabaseOperations* db = PracticeServices.Database();
    TPhonemeInformation* table = PracticeServices.PhonemeTable();
    const int accent = CurrentAccent();
    // Vowel ranges and positions are looked up per accent and per male or female voice.
    const int male = CurrentMale() ? 1 : 0;
    if (db) {
        const TVowelRange r = db->GetAccentVowelRange(accent, male);
        range = {r.MinX, r.MaxX, r.MinY, r.MaxY};
        // Small enough that the tracks drawn over them stay visible.
        const int symbol = smallPictures ? 14 : 15;
        for (const TAccentVowelRow& row : db->ListAccentVowels(accent, male).Rows) {
            const QPoint at = VowelChartPoint(range, row.X, row.Y);
            // Each vowel's chart position is kept even when there is no phoneme table to draw its
            // symbol.
            positions.append({row.PhonemeValue, at});
            if (!table) continue;
            const QString file = smallPictures ? table->SmallPictureFile(accent, row.PhonemeValue)
                                               : table->PictureFile(accent, row.PhonemeValue);
            const QPixmap picture = LoadPicture(file, kScale, QSize(symbol, symbol));
            // Symbols are drawn at 0.85 opacity, centred on their position.
            painter.setOpacity(0.85);
            if (!picture.isNull())
                painter.drawPixmap(QRect(at.x() - symbol / 2, at.y() - symbol / 2, symbol, symbol),
                                   picture);
        }
    }
    painter.end();
    // The finished chart is handed over as an image, which clears any mouth picture file in the
    // box.
    imgMouth->SetImage(chart);
    imgMouth->setVisible(true);
}

void TfmeMouthDiagram::drawPoints(bool teacher, int upTo) {
    const TVowelPlotPoints* points = trajectory(teacher);
    // Nothing is drawn without points or before any chart has been drawn.
    if (!points || points->isEmpty() || chart.isNull()) return;
    // n is the last index of the track, not its count.
    const int n = int(points->size()) - 1;
    QPainter painter(&chart);
    painter.setRenderHint(QPainter::Antialiasing);
    // Each call redraws points 0 to upTo onto the kept chart, so the track grows call by call; an
    // upTo of the int maximum draws all of it.
    for (int k = 0; k <= std::min(upTo, n); ++k) {
        const QPoint at = VowelChartPoint(range, (*points)[k].first, (*points)[k].second);
        const TTrackColour c = VowelTrackColour(teacher, k, n);
        const QColor colour(c.Red, c.Green, c.Blue);
        painter.setPen(QPen(colour, 3));
        painter.setBrush(colour);
        painter.drawEllipse(QRect(QPoint(at.x() - 2, at.y() - 2), QPoint(at.x() + 2, at.y() + 3)));
    }
    painter.end();
    imgMouth->SetImage(chart);
}

void TfmeMouthDiagram::tmrTimer() {
    const bool debug = dtmUtilities && dtmUtilities->DebugMode;
    WriteTrace(QStringLiteral("mouth diagram timing running"), debug);
    // ticks counts timeouts since ShowPhoneme reset it to 0.
    ++ticks;
    const TVowelPlotPoints* points = trajectory(side);
    const int n = points ? int(points->size()) : 0;
    // Once every point of the chosen side has been drawn, or at once when it has none, the timer
    // stops and the other side's whole track is drawn over the chart.
    if (nextIndex >= n) {
        tmr->stop();
        WriteTrace(QStringLiteral("mouth diagram timing stopped"), debug);
        drawPoints(!side, std::numeric_limits<int>::max());
        otherDrawn = true;
        return;
    }
    // Elapsed time, ticks × kTickMs, divided by msPerPoint gives the last point due, capped at the
    // last index; with msPerPoint 30 and 90 elapsed, points 0 to 3 are drawn and nextIndex becomes
    // 4.
    const int upTo = std::min(n - 1, ticks * kTickMs / msPerPoint);
    drawPoints(side, upTo);
    drawnPoints = upTo + 1;
    nextIndex = upTo + 1;
}

QPair<QString, QString> TfmeMouthDiagram::TongueAdvice() const {
    // A missing trajectory is passed as this empty list.
    static const TVowelPlotPoints none;
    const TVowelPlotPoints* t = trajectory(true);
    const TVowelPlotPoints* l = trajectory(false);
    const TTongueAdvice keys = TongueAdviceKeys(
        t ? *t : none, l ? *l : none, SkinValue("ENV_MOUTH_X", 100), SkinValue("ENV_MOUTH_Y", 100));
    // An empty key gives an empty text instead of a text lookup.
    QString vertical = keys.Vertical.isEmpty() ? QString() : UiTextOf(keys.Vertical);
    QString horizontal = keys.Horizontal.isEmpty() ? QString() : UiTextOf(keys.Horizontal);
    // ShowSide trims the second text before showing it.
    if (keys.Horizontal == QLatin1String("TONGUE_FORWARD")) horizontal += QLatin1Char(' ');
    return {vertical, horizontal};
}

// ---- TfrmLargeMouth ---------------------------------------------------------------------------

namespace {
QWidget* phonemeCell(QWidget* parent, const QString& name, TImageHover** play,
                     TPictureBox** picture) {
    // A panel in Control colour; ShowSide repaints it in Highlight while its side is chosen.
    QWidget* cell = MakePanel(parent, name, SkinColour(TSkinColour::Control));
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(6, 4, 6, 4);
    *play = new TImageHover(cell);
    (*play)->setFixedSize(22, 22);
    (*play)->SetSkinImages(QStringLiteral("BTN_PLAY_SMALL"),
                           QStringLiteral("BTN_PLAY_SMALL_HOVER"));
    *picture = new TPictureBox(cell);
    (*picture)->setFixedSize(44, 44);
    (*picture)->setCursor(Qt::PointingHandCursor);
    layout->addWidget(*play);
    layout->addWidget(*picture);
    return cell;
}
}  // namespace

TfrmLargeMouth::TfrmLargeMouth(const TLumeriseResult* r, int w, int s, int p, bool teacherSide,
                               QWidget* parent)
    : QDialog(parent), result(r), word(w), syllable(s), phoneme(p) {
    setObjectName(QStringLiteral("frmLargeMouth"));
    setWindowTitle(UiText("FM_TITLE", "Mouth position"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    fill(this, SkinColour(TSkinColour::Control));
    resize(720, 520);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->setSpacing(12);

    auto* left = new QVBoxLayout;
    lblFeedback = MakeLabel(this, QStringLiteral("lblFeedback"), UiText("FEEDBACK", "Feedback"));
    QFont title = lblFeedback->font();
    title.setBold(true);
    // The title label is bold and 3 points larger than the label font.
    title.setPointSize(title.pointSize() + 3);
    lblFeedback->setFont(title);
    left->addWidget(lblFeedback);

    auto* cells = new QGridLayout;
    lblYou = MakeLabel(this, QStringLiteral("lblYou"), UiText("STUDENT", "Student"));
    lblTeacher = MakeLabel(this, QStringLiteral("lblTeacher"), UiText("TEACHER", "Teacher"));
    pnlStudentPhoneme =
        phonemeCell(this, QStringLiteral("pnlStudentPhoneme"), &imgHoverYou, &imgPhnmStudent);
    pnlTeacherPhoneme = phonemeCell(this, QStringLiteral("pnlTeacherPhoneme"), &imgHoverTeacher,
                                    &imgTeacherPhoneme);
    cells->addWidget(lblYou, 0, 0);
    cells->addWidget(lblTeacher, 0, 1);
    cells->addWidget(pnlStudentPhoneme, 1, 0);
    cells->addWidget(pnlTeacherPhoneme, 1, 1);
    left->addLayout(cells);

    lblIns1 = MakeLabel(this, QStringLiteral("lblIns1"), QString());
    lblIns2 = MakeLabel(this, QStringLiteral("lblIns2"), QString());
    for (QLabel* l : {lblIns1, lblIns2}) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        l->setWordWrap(true);
        left->addWidget(l);
    }
    lblWrongSound = MakeLabel(this, QStringLiteral("lblWrongSound"),
                              UiText("SOUND_UNCLEAR", "Your sound was more like this:"));
    lblWrongSound->setWordWrap(true);
    left->addWidget(lblWrongSound);
    imgWrong = new TPictureBox(this);
    imgWrong->setObjectName(QStringLiteral("imgWrong"));
    imgWrong->setFixedSize(150, 150);
    left->addWidget(imgWrong);
    left->addStretch(1);

    pnlLabels = new QWidget(this);
    pnlLabels->setObjectName(QStringLiteral("pnlLabels"));
    auto* legend = new QVBoxLayout(pnlLabels);
    legend->setContentsMargins(0, 0, 0, 0);
    lblDef1 = MakeLabel(pnlLabels, QStringLiteral("lblDef1"),
                        UiText("YOUR_COLORS", "Your sound: blue to purple"));
    lblDef2 = MakeLabel(pnlLabels, QStringLiteral("lblDef2"),
                        UiText("TEACHER_COLORS", "Teacher's sound: green to cyan"));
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

    imgCancel = new TImageHover(this);
    imgCancel->setObjectName(QStringLiteral("imgCancel"));
    imgCancel->setFixedSize(90, 32);
    imgCancel->SetSkinImages(QStringLiteral("BTN_DONE"), QStringLiteral("BTN_DONE_HOVER"));
    imgCancel->setToolTip(UiText("CLOSE", "Close"));
    // Clicking the done picture accepts the dialog, which goes through done and so stops the
    // animation.
    imgCancel->OnClick = [this](TImageHover*) { accept(); };
    left->addWidget(imgCancel, 0, Qt::AlignLeft);

    outer->addLayout(left, 0);
    // The dialog's diagram uses the full-size symbols (small false) and takes all extra width.
    fmeMouthDiagram = new TfmeMouthDiagram(result, false, this);
    outer->addWidget(fmeMouthDiagram, 1);

    // What the learner said and what was expected.
    const TPhonemeResult* t = phonemeAt(result, true, w, s, p);
    const TPhonemeResult* l = phonemeAt(result, false, w, s, p);
    const int a = t ? t->Code : 0;
    const int b = l ? l->Code : 0;
    // The colour legend is shown only when the learner's phoneme has a positive code.
    pnlLabels->setVisible(b > 0);
    TPhonemeInformation* table = PracticeServices.PhonemeTable();
    const int accent = CurrentAccent();
    // Without a phoneme table all three pictures stay empty.
    if (table) {
        imgTeacherPhoneme->SetPictureFile(table->PictureFile(accent, a));
        // Both side cells show the picture for the teacher's code a.
        imgPhnmStudent->SetPictureFile(table->PictureFile(accent, a));
        imgWrong->SetPictureFile(table->MouthFile(accent, b));
    }
    // The heard sound's mouth picture and its label are shown whenever the codes differ, including
    // when nothing was heard and b is 0.
    imgWrong->setVisible(b != a);
    lblWrongSound->setVisible(b != a);

    // Each side's play button and its picture both choose that side.
    imgHoverYou->OnClick = [this](TImageHover*) { ShowSide(false); };
    imgPhnmStudent->OnClick = [this] { ShowSide(false); };
    imgHoverTeacher->OnClick = [this](TImageHover*) { ShowSide(true); };
    imgTeacherPhoneme->OnClick = [this] { ShowSide(true); };
    // Callers can set PlayPhoneme only after construction, so this first ShowSide draws without
    // playing.
    ShowSide(teacherSide);
}

TfrmLargeMouth::~TfrmLargeMouth() {
    // The timer is stopped before the dialog's children are destroyed.
    fmeMouthDiagram->StopAnimation();
}

void TfrmLargeMouth::ShowSide(bool teacher) {
    // The chosen side's cell gets the highlight colour and the other goes back to Control.
    fill(pnlTeacherPhoneme, SkinColour(teacher ? TSkinColour::Highlight : TSkinColour::Control));
    fill(pnlStudentPhoneme, SkinColour(teacher ? TSkinColour::Control : TSkinColour::Highlight));
    fmeMouthDiagram->ShowPhoneme(word, syllable, teacher, phoneme);
    // Advice is read after ShowPhoneme has stored the position it compares.
    const QPair<QString, QString> advice = fmeMouthDiagram->TongueAdvice();
    const bool any = !advice.first.isEmpty() || !advice.second.isEmpty();
    lblIns1->setText(advice.first);
    lblIns2->setText(advice.second.trimmed());
    // Both advice labels show or hide together, when either has text.
    lblIns1->setVisible(any);
    lblIns2->setVisible(any);
    if (PlayPhoneme) PlayPhoneme(word, syllable, teacher, phoneme);
}

void TfrmLargeMouth::closeEvent(QCloseEvent* event) {
    // closeEvent covers the window being closed, done covers accept and reject, so the animation
    // stops however the dialog ends.
    fmeMouthDiagram->StopAnimation();
    QDialog::closeEvent(event);
}

void TfrmLargeMouth::done(int r) {
    fmeMouthDiagram->StopAnimation();
    QDialog::done(r);
}
