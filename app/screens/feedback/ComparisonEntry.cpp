/*
 * Builds one row of a comparison table, made of the word, a learner cell and a teacher cell that
 * each hold a small play button and the syllable, two score bars and a comment, separated by
 * dividers. Pressing a syllable label (caught by the event filter) or clicking its play button
 * calls chooseSide(), which records the side, highlights that cell alone and then selects the row
 * through ItemListEntry::select(). setRow() fills the texts and bars, and the caller sets syllable
 * and id on the row itself.
 */
#include "screens/feedback/ComparisonEntry.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

#include "widgets/PictureButton.h"
#include "widgets/ScoreBar.h"
#include "widgets/SkinPictures.h"

namespace varnolt {

// The new button and label are handed back through the two out-pointers, which must point at valid
// pointers, so that the caller keeps them as members; the label starts with no name and no text,
// and setRow() fills it later.
QWidget* makeSyllableCell(const PracticeServices& services, QWidget* parent, const QString& name,
                          PictureButton** button, QLabel** label) {
    auto* cell = new QWidget(parent);
    cell->setObjectName(name);
    cell->setFixedWidth(80);
    cell->setAutoFillBackground(false);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(3);
    *button = new PictureButton(cell);
    (*button)->setFixedSize(18, 18);
    (*button)->setSkinImages(services.skin, QStringLiteral("BTN_PLAY_SMALL"),
                             QStringLiteral("BTN_PLAY_SMALL_HOVER"));
    *label = makeLabel(services.standardFont(), cell, QString(), QString());
    (*label)->setCursor(Qt::PointingHandCursor);
    layout->addWidget(*button);
    layout->addWidget(*label, 1);
    return cell;
}

ComparisonEntry::ComparisonEntry(const PracticeServices& services, QWidget* parent)
    : ItemListEntry(services.style(), parent), m_services(services) {
    // The fixed height and the fixed column widths below keep every row's cells lined up under the
    // same columns.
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
    imgLearner = new ScoreBar(m_services.skin, this);
    imgLearner->setObjectName(QStringLiteral("imgStudent"));
    imgLearner->setFixedWidth(130);
    layout->addWidget(imgLearner);
    layout->addWidget(makeDivider(this, m_services.colour(SkinColour::Divider)));
    imgTeacher = new ScoreBar(m_services.skin, this);
    imgTeacher->setObjectName(QStringLiteral("imgTeacher"));
    imgTeacher->setFixedWidth(130);
    layout->addWidget(imgTeacher);
    layout->addWidget(makeDivider(this, m_services.colour(SkinColour::Divider)));
    lblComments =
        makeLabel(m_services.standardFont(), this, QStringLiteral("lblComments"), QString());
    layout->addWidget(lblComments, 1);

    // Side 0 is the learner's cell and side 1 the teacher's; a play button chooses its side on its
    // own click.
    imgHoverUserSyllable->onClick = [this](PictureButton*) { chooseSide(0); };
    imgHoverTeacherSyllable->onClick = [this](PictureButton*) { chooseSide(1); };
    // QLabel emits no click signal, so presses on the syllable labels are caught by this row's
    // eventFilter().
    lblUserSyllable->installEventFilter(this);
    lblTeacherSyllable->installEventFilter(this);
}

bool ComparisonEntry::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == lblUserSyllable) {
            chooseSide(0);
            // The press is consumed, so the base filter never sees a press on a syllable label.
            return true;
        }
        if (watched == lblTeacherSyllable) {
            chooseSide(1);
            return true;
        }
        // The play buttons choose their side on their own click; selecting the row on the press
        // as well would play the old side first.
        if (watched == imgHoverUserSyllable || watched == imgHoverTeacherSyllable) return false;
    }
    // Any other event, and any press on another watched object, goes to the base filter.
    return ItemListEntry::eventFilter(watched, event);
}

void ComparisonEntry::setRow(const QString& wordText, const QString& syllableText,
                                const QString& comment, int teacherValue, int learnerValue) {
    lblWord->setText(wordText);
    // An empty syllable hides both play buttons, while both labels still receive the empty text.
    const bool hasSyllable = !syllableText.isEmpty();
    for (QLabel* l : {lblUserSyllable, lblTeacherSyllable}) l->setText(syllableText);
    imgHoverUserSyllable->setVisible(hasSyllable);
    imgHoverTeacherSyllable->setVisible(hasSyllable);
    // The teacher value arrives before the learner value but is shown on the right-hand bar; each
    // bar's tooltip comes from scoreImageHint for its own value.
    imgLearner->setScore(learnerValue, true);
    imgLearner->setToolTip(scoreImageHint(learnerValue));
    imgTeacher->setScore(teacherValue, true);
    imgTeacher->setToolTip(scoreImageHint(teacherValue));
    // Two spaces are put before the comment to set it off from the divider.
    lblComments->setText(QStringLiteral("  ") + comment);
}

void ComparisonEntry::chooseSide(int chosen) {
    // m_side keeps the raw value, but any value other than 0 highlights the teacher's cell.
    m_side = chosen;
    // Both cells are first repainted in the window colour, so that after the highlight below only
    // the chosen one stands out.
    paintCell(pnlUserSyllable, palette().color(QPalette::Window), false);
    paintCell(pnlTeacherSyllable, palette().color(QPalette::Window), false);
    paintCell(chosen == 0 ? pnlUserSyllable : pnlTeacherSyllable,
              m_services.colour(SkinColour::Highlight), true);
    // The row is selected only after the side is set, so a selection handler that reads side()
    // gets the new one.
    select();
}

}  // namespace varnolt
