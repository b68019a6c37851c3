/*
 * Shows one phoneme's mouth position for the learner and the teacher, with a large MouthDiagram,
 * tongue advice and a picture of the sound the learner made when it differs. The constructor
 * builds a left column (title, two selectable phoneme cells, advice labels, the wrong-sound
 * picture, a colour legend and a close button) beside the diagram. It then looks up both phonemes'
 * codes and calls showSide. showSide highlights the chosen cell, has the diagram show that side,
 * copies its tongue advice and calls playPhoneme if it is set. The diagram's animation is stopped
 * on each exit path: done, closeEvent and the destructor.
 */
#include "screens/feedback/LargeMouthDialog.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "analysis/PhonemeTable.h"
#include "config/Session.h"
#include "widgets/PictureButton.h"
#include "widgets/SkinPictures.h"
#include "screens/feedback/FeedbackRules.h"
#include "screens/feedback/MouthDiagram.h"
#include "screens/feedback/PictureBox.h"

namespace varnolt {

namespace {
// Returns the cell for layout and highlighting, and hands back its play button and picture through
// the out-parameters so the caller can connect their clicks.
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
    // The dialog does not claim to paint every pixel itself, so the Control background that
    // paintCell sets is drawn.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    paintCell(this, m_services.colour(SkinColour::Control), true);
    resize(720, 520);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->setSpacing(12);

    auto* left = new QVBoxLayout;
    lblFeedback = makeLabel(m_services.standardFont(), this, QStringLiteral("lblFeedback"),
                            m_services.text("FEEDBACK", "Feedback"));
    QFont title = lblFeedback->font();
    title.setBold(true);
    // The title is bold and three points larger than the standard font.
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
    // Both advice labels are bold and wrap, so that long advice stays inside the left column.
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
    // These colours are darker versions of the start colours that vowelTrackColour gives the
    // tracks: (0, 0, 255) for the learner and (0, 255, 0) for the teacher.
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
    // accept ends in done, which stops the animation.
    imgCancel->onClick = [this](PictureButton*) { accept(); };
    left->addWidget(imgCancel, 0, Qt::AlignLeft);

    outer->addLayout(left, 0);
    mouthDiagram = new MouthDiagram(m_services, m_result, false, this);
    // Stretch 1 gives the diagram all the spare width beside the fixed left column.
    outer->addWidget(mouthDiagram, 1);

    // What the learner said and what was expected.
    const PhonemeResult* t = phonemeResultAt(m_result, true, w, s, p);
    const PhonemeResult* l = phonemeResultAt(m_result, false, w, s, p);
    // A missing phoneme gets code 0.
    const int a = t ? t->code : 0;
    const int b = l ? l->code : 0;
    // The colour legend is shown only when the learner's phoneme exists with a positive code.
    pnlLabels->setVisible(b > 0);
    const PhonemeTable& table = m_services.phonemeTable;
    const int accent = m_services.session.currentAccentId;
    imgTeacherPhoneme->setPictureFile(table.pictureFile(accent, a));
    imgPhnmLearner->setPictureFile(table.pictureFile(accent, a));
    // The wrong-sound picture uses the mouth picture of the learner's code, not the teacher's.
    imgWrong->setPictureFile(table.mouthFile(accent, b));
    // The picture and its caption are shown only when the codes differ. Example: if both phonemes
    // are missing, both codes are 0 and both stay hidden.
    imgWrong->setVisible(b != a);
    lblWrongSound->setVisible(b != a);

    // Both the play button and the picture in each cell select that side.
    imgHoverYou->onClick = [this](PictureButton*) { showSide(false); };
    imgPhnmLearner->onClick = [this] { showSide(false); };
    imgHoverTeacher->onClick = [this](PictureButton*) { showSide(true); };
    imgTeacherPhoneme->onClick = [this] { showSide(true); };
    // This runs last, after every widget it touches exists.
    showSide(teacherSide);
}

LargeMouthDialog::~LargeMouthDialog() {
    // Stopping the animation here also covers a dialog that is deleted without being closed.
    mouthDiagram->stopAnimation();
}

void LargeMouthDialog::showSide(bool teacher) {
    // The chosen side's cell gets the Highlight colour and the other cell gets Control.
    paintCell(pnlTeacherPhoneme,
              m_services.colour(teacher ? SkinColour::Highlight : SkinColour::Control), true);
    paintCell(pnlLearnerPhoneme,
              m_services.colour(teacher ? SkinColour::Control : SkinColour::Highlight), true);
    mouthDiagram->showPhoneme(m_word, m_syllable, teacher, m_phoneme);
    const QPair<QString, QString> advice = mouthDiagram->tongueAdvice();
    // Both advice labels hide together when the diagram gives no advice on either axis.
    const bool any = !advice.first.isEmpty() || !advice.second.isEmpty();
    lblIns1->setText(advice.first);
    lblIns2->setText(advice.second.trimmed());
    lblIns1->setVisible(any);
    lblIns2->setVisible(any);
    // The phoneme plays each time a side is chosen, including a repeat click on the same side.
    if (playPhoneme) playPhoneme(m_word, m_syllable, teacher, m_phoneme);
}

void LargeMouthDialog::closeEvent(QCloseEvent* event) {
    // Covers the window's close button, which does not go through done.
    mouthDiagram->stopAnimation();
    QDialog::closeEvent(event);
}

void LargeMouthDialog::done(int r) {
    // Covers accept and reject, which end here rather than in closeEvent.
    mouthDiagram->stopAnimation();
    QDialog::done(r);
}

}  // namespace varnolt
