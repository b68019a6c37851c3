#include "screens/feedback/PhonemeScoreEntry.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

#include "widgets/PictureButton.h"
#include "widgets/ScoreBar.h"
#include "widgets/SkinPictures.h"
#include "screens/feedback/ComparisonEntry.h"
#include "screens/feedback/PictureBox.h"

namespace varnolt {

namespace {

QWidget* phonemeCell(const PracticeServices& services, QWidget* parent, const QString& name,
                     const QString& hint, PictureButton** play, PictureBox** picture) {
    auto* cell = new QWidget(parent);
    cell->setObjectName(name);
    cell->setFixedWidth(60);
    cell->setToolTip(hint);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(2);
    *play = new PictureButton(cell);
    (*play)->setFixedSize(18, 18);
    (*play)->setSkinImages(services.skin, QStringLiteral("BTN_PLAY_SMALL"),
                           QStringLiteral("BTN_PLAY_SMALL_HOVER"));
    *picture = new PictureBox(cell);
    (*picture)->setFixedSize(28, 28);
    (*picture)->setToolTip(hint);
    layout->addWidget(*play);
    layout->addWidget(*picture);
    return cell;
}

}  // namespace

PhonemeScoreEntry::PhonemeScoreEntry(const PracticeServices& services, QWidget* parent)
    : ItemListEntry(services.style(), parent), m_services(services) {
    setFixedHeight(30);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    lblWord = makeLabel(m_services.standardFont(), this, QStringLiteral("lblWord"), QString());
    lblWord->setFixedWidth(140);
    lblWord->setContentsMargins(6, 0, 0, 0);
    layout->addWidget(lblWord);
    layout->addWidget(makeDivider(this, m_services.colour(SkinColour::Divider)));
    pnlUserSyllable = makeSyllableCell(m_services, this, QStringLiteral("pnlUserSyllable"),
                                       &imgHoverUserSyllable, &lblUserSyllable);
    layout->addWidget(pnlUserSyllable);
    layout->addWidget(makeDivider(this, m_services.colour(SkinColour::Divider)));
    pnlTeacherSyllable = makeSyllableCell(m_services, this, QStringLiteral("pnlTeacherSyllable"),
                                          &imgHoverTeacherSyllable, &lblTeacherSyllable);
    layout->addWidget(pnlTeacherSyllable);
    layout->addWidget(makeDivider(this, m_services.colour(SkinColour::Divider)));
    pnlPhonemeLearner = phonemeCell(
        m_services, this, QStringLiteral("pnlPhonemeStudent"),
        QStringLiteral("Student Phoneme: Click on the picture on the right for more detail."),
        &imgHoverPlayLearnerPhnm, &imgPhnmLearner);
    layout->addWidget(pnlPhonemeLearner);
    layout->addWidget(makeDivider(this, m_services.colour(SkinColour::Divider)));
    pnlPhonemeTeacher = phonemeCell(
        m_services, this, QStringLiteral("pnlPhonemeTeacher"),
        QStringLiteral("Teacher Phoneme: : Click on the picture on the right for more detail."),
        &imgHoverPlayPhonemeTeacher, &imgPhnmTeacher);
    layout->addWidget(pnlPhonemeTeacher);
    layout->addWidget(makeDivider(this, m_services.colour(SkinColour::Divider)));
    imgScore = new ScoreBar(m_services.skin, this);
    imgScore->setObjectName(QStringLiteral("imgScore"));
    imgScore->setFixedWidth(106);
    imgScore->setShowNumber(true);
    layout->addWidget(imgScore);
    layout->addStretch(1);

    imgHoverTeacherSyllable->onClick = [this](PictureButton*) { choosePart(PartTeacherSyllable); };
    imgHoverUserSyllable->onClick = [this](PictureButton*) { choosePart(PartLearnerSyllable); };
    imgHoverPlayPhonemeTeacher->onClick = [this](PictureButton*) { choosePart(PartTeacherPhoneme); };
    imgHoverPlayLearnerPhnm->onClick = [this](PictureButton*) { choosePart(PartLearnerPhoneme); };
    imgPhnmTeacher->onClick = [this] { choosePart(PartTeacherPhoneme); };
    imgPhnmLearner->onClick = [this] { choosePart(PartLearnerPhoneme); };
    for (QWidget* w :
         {static_cast<QWidget*>(lblTeacherSyllable), static_cast<QWidget*>(lblUserSyllable)})
        w->installEventFilter(this);
}

bool PhonemeScoreEntry::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == lblTeacherSyllable) {
            choosePart(PartTeacherSyllable);
            return true;
        }
        if (watched == lblUserSyllable) {
            choosePart(PartLearnerSyllable);
            return true;
        }
        // These choose their part themselves; the row's own selection would come first.
        if (watched == imgHoverTeacherSyllable || watched == imgHoverUserSyllable ||
            watched == imgHoverPlayPhonemeTeacher || watched == imgHoverPlayLearnerPhnm ||
            watched == imgPhnmTeacher || watched == imgPhnmLearner)
            return false;
    }
    return ItemListEntry::eventFilter(watched, event);
}

void PhonemeScoreEntry::setRow(const QString& wordText, const QString& syllableText,
                              int phonemeIndex, int syllableIndex, int wordIndex, int learnerValue,
                              int teacherValue, int score, const QString& learnerPicture,
                              const QString& teacherPicture) {
    lblWord->setText(wordText);
    this->score = score;
    const bool hasSyllable = !syllableText.isEmpty();
    lblUserSyllable->setText(syllableText);
    lblTeacherSyllable->setText(syllableText);
    for (QWidget* w :
         {static_cast<QWidget*>(imgHoverUserSyllable), static_cast<QWidget*>(lblUserSyllable),
          static_cast<QWidget*>(imgHoverTeacherSyllable),
          static_cast<QWidget*>(lblTeacherSyllable)})
        w->setVisible(hasSyllable);
    this->phonemeIndex = phonemeIndex;
    this->syllableIndex = syllableIndex;
    this->wordIndex = wordIndex;
    this->learnerValue = learnerValue;
    this->teacherValue = teacherValue;
    imgPhnmLearner->setPictureFile(learnerPicture);
    imgPhnmTeacher->setPictureFile(teacherPicture);
    imgScore->setScore(score);
    imgScore->setToolTip(scoreImageHint(score));
}

void PhonemeScoreEntry::choosePart(int part) {
    const QColor parent = palette().color(QPalette::Window);
    paintCell(pnlPhonemeLearner, parent, false);
    paintCell(pnlPhonemeTeacher, parent, false);
    chosenPart = part;
    if (part == PartTeacherPhoneme)
        paintCell(pnlPhonemeTeacher, m_services.colour(SkinColour::Highlight), true);
    if (part == PartLearnerPhoneme)
        paintCell(pnlPhonemeLearner, m_services.colour(SkinColour::Highlight), true);
    select();
}

}  // namespace varnolt
