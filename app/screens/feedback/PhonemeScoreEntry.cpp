/*
 * Builds one phoneme row as a horizontal strip of fixed-width cells split by 2 px dividers. The
 * columns are, in order: word, learner syllable, teacher syllable, heard phoneme, expected
 * phoneme, the two mouth pictures, and the score bar. Every clickable part of the row leads to
 * choosePart, which records the part, repaints the two phoneme cells and selects the row. setRow
 * fills the row and works out whether the learner's sound was heard as a different phoneme.
 * paintPhonemeCells combines that mark with the chosen part's highlight.
 */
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

// Builds a 60 px cell holding an 18x18 play button and a 32x32 symbol picture. Both are returned
// through the out-parameters so that the caller can connect their clicks. The hint is set on the
// cell and on the picture.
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
    (*picture)->setFixedSize(32, 32);
    (*picture)->setCursor(Qt::PointingHandCursor);
    (*picture)->setToolTip(hint);
    layout->addWidget(*play);
    layout->addWidget(*picture);
    return cell;
}

}  // namespace

PhonemeScoreEntry::PhonemeScoreEntry(const PracticeServices& services, QWidget* parent)
    : ItemListEntry(services.style(), parent), m_services(services) {
    // Every row has the same fixed height of 50, and the mouth pictures are sized from it.
    setFixedHeight(kRowHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    lblWord = makeLabel(m_services.standardFont(), this, QStringLiteral("lblWord"), QString());
    lblWord->setFixedWidth(kWordWidth);
    lblWord->setContentsMargins(6, 0, 0, 0);
    layout->addWidget(lblWord);
    layout->addWidget(makeDivider(this, m_services.colour(SkinColour::Divider)));
    // The learner's syllable column comes before the teacher's, in the same order as the phoneme
    // columns.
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
        m_services.text("HEARD_PHONEME_HINT",
                        "The sound heard from you: click to hear it and see it on the right."),
        &imgHoverPlayLearnerPhnm, &imgPhnmLearner);
    layout->addWidget(pnlPhonemeLearner);
    layout->addWidget(makeDivider(this, m_services.colour(SkinColour::Divider)));
    pnlPhonemeTeacher = phonemeCell(
        m_services, this, QStringLiteral("pnlPhonemeTeacher"),
        m_services.text("EXPECTED_PHONEME_HINT",
                        "The sound expected: click to hear the teacher and see it on the right."),
        &imgHoverPlayPhonemeTeacher, &imgPhnmTeacher);
    layout->addWidget(pnlPhonemeTeacher);
    layout->addWidget(makeDivider(this, m_services.colour(SkinColour::Divider)));
    // The mouth pictures, expected then heard, so that a wrong sound shows how the mouth differs.
    pnlMouths = new QWidget(this);
    pnlMouths->setObjectName(QStringLiteral("pnlMouths"));
    // kMouthsWidth is 2*(50-4)+10 = 102. That is two 46 px mouths, 4 px spacing and 3+3 px side
    // margins, so both pictures fit exactly.
    pnlMouths->setFixedWidth(kMouthsWidth);
    auto* mouths = new QHBoxLayout(pnlMouths);
    mouths->setContentsMargins(3, 1, 3, 1);
    mouths->setSpacing(4);
    imgMouthExpected = new PictureBox(pnlMouths);
    imgMouthExpected->setObjectName(QStringLiteral("imgMouthExpected"));
    imgMouthHeard = new PictureBox(pnlMouths);
    imgMouthHeard->setObjectName(QStringLiteral("imgMouthHeard"));
    for (PictureBox* mouth : {imgMouthExpected, imgMouthHeard}) {
        mouth->setFixedSize(kRowHeight - 4, kRowHeight - 4);
        mouth->setCursor(Qt::PointingHandCursor);
        mouths->addWidget(mouth);
    }
    imgMouthExpected->setToolTip(m_services.text("MOUTH_EXPECTED", "The mouth for the sound expected"));
    imgMouthHeard->setToolTip(m_services.text("MOUTH_HEARD", "The mouth for the sound heard from you"));
    // The stretch keeps the mouths at the left when a picture is hidden or has no picture.
    mouths->addStretch(1);
    layout->addWidget(pnlMouths);
    layout->addWidget(makeDivider(this, m_services.colour(SkinColour::Divider)));
    imgScore = new ScoreBar(m_services.skin, this);
    imgScore->setObjectName(QStringLiteral("imgScore"));
    // The score bar also shows the number.
    imgScore->setFixedWidth(106);
    imgScore->setShowNumber(true);
    layout->addWidget(imgScore);
    // The final stretch keeps the columns at their fixed widths and puts any spare width at the
    // right end of the row.
    layout->addStretch(1);

    // Each play button, symbol and mouth picture chooses the part matching its side. A mouth
    // chooses the same part as the phoneme cell of the same side, so clicking it highlights that
    // cell.
    imgHoverTeacherSyllable->onClick = [this](PictureButton*) { choosePart(PartTeacherSyllable); };
    imgHoverUserSyllable->onClick = [this](PictureButton*) { choosePart(PartLearnerSyllable); };
    imgHoverPlayPhonemeTeacher->onClick = [this](PictureButton*) { choosePart(PartTeacherPhoneme); };
    imgHoverPlayLearnerPhnm->onClick = [this](PictureButton*) { choosePart(PartLearnerPhoneme); };
    imgPhnmTeacher->onClick = [this] { choosePart(PartTeacherPhoneme); };
    imgPhnmLearner->onClick = [this] { choosePart(PartLearnerPhoneme); };
    imgMouthExpected->onClick = [this] { choosePart(PartTeacherPhoneme); };
    imgMouthHeard->onClick = [this] { choosePart(PartLearnerPhoneme); };
    // Plain labels give no click callback, so their presses are caught in eventFilter.
    for (QWidget* w :
         {static_cast<QWidget*>(lblTeacherSyllable), static_cast<QWidget*>(lblUserSyllable)})
        w->installEventFilter(this);
}

bool PhonemeScoreEntry::eventFilter(QObject* watched, QEvent* event) {
    // Only mouse presses are handled here; every other event goes to ItemListEntry's filter.
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == lblTeacherSyllable) {
            choosePart(PartTeacherSyllable);
            // The press is consumed so that it is not handled twice.
            return true;
        }
        if (watched == lblUserSyllable) {
            choosePart(PartLearnerSyllable);
            return true;
        }
        // These choose their part themselves; the row's own selection would come first.
        if (watched == imgHoverTeacherSyllable || watched == imgHoverUserSyllable ||
            watched == imgHoverPlayPhonemeTeacher || watched == imgHoverPlayLearnerPhnm ||
            watched == imgPhnmTeacher || watched == imgPhnmLearner ||
            watched == imgMouthExpected || watched == imgMouthHeard)
            return false;
    }
    return ItemListEntry::eventFilter(watched, event);
}

void PhonemeScoreEntry::setRow(const QString& wordText, const QString& syllableText,
                              int phonemeIndex, int syllableIndex, int wordIndex, int learnerValue,
                              int teacherValue, int score, const Pictures& pictures) {
    lblWord->setText(wordText);
    this->score = score;
    // With no syllable text, both syllable labels and their play buttons are hidden, while the
    // cells keep their width.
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
    imgPhnmLearner->setPictureFile(pictures.heardSymbol);
    imgPhnmTeacher->setPictureFile(pictures.expectedSymbol);
    imgMouthExpected->setPictureFile(pictures.expectedMouth);
    imgMouthHeard->setPictureFile(pictures.heardMouth);
    // Nothing heard (0) is no other sound: there is nothing to compare.
    m_heardOther = learnerValue != 0 && learnerValue != teacherValue;
    imgScore->setScore(score);
    imgScore->setToolTip(scoreImageHint(score));
    // Repaints at once so that the mark matches the new values even when the chosen part has not
    // changed.
    paintPhonemeCells();
}

void PhonemeScoreEntry::paintPhonemeCells() {
    const QColor parent = palette().color(QPalette::Window);
    // The teacher cell is first reset to the unfilled window colour, so that an earlier highlight
    // is removed.
    paintCell(pnlPhonemeTeacher, parent, false);
    // A sound heard as another phoneme keeps a warm mark, so that it stands out in the list.
    if (m_heardOther)
        paintCell(pnlPhonemeLearner, QColor(250, 214, 200), true);
    else
        paintCell(pnlPhonemeLearner, parent, false);
    // A highlight is painted after the warm mark, so a chosen learner cell shows the highlight
    // instead. PartNone and the syllable parts leave both cells with their base look.
    if (chosenPart == PartTeacherPhoneme)
        paintCell(pnlPhonemeTeacher, m_services.colour(SkinColour::Highlight), true);
    if (chosenPart == PartLearnerPhoneme)
        paintCell(pnlPhonemeLearner, m_services.colour(SkinColour::Highlight), true);
}

void PhonemeScoreEntry::choosePart(int part) {
    // Any int is accepted. A value outside the enum only clears both phoneme highlights.
    chosenPart = part;
    paintPhonemeCells();
    // Selecting the row comes after the repaint, so the highlight is already in place when the row
    // is selected.
    select();
}

}  // namespace varnolt
