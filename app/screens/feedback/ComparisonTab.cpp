#include "screens/feedback/ComparisonTab.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "widgets/ItemList.h"
#include "widgets/PictureButton.h"
#include "widgets/ScoreBar.h"
#include "widgets/SkinPictures.h"
#include "screens/feedback/PracticeServices.h"

namespace varnolt {

QWidget* makeSyllableCell(QWidget* parent, const QString& name, PictureButton** button,
                          QLabel** label) {
    auto* cell = new QWidget(parent);
    cell->setObjectName(name);
    cell->setFixedWidth(80);
    cell->setAutoFillBackground(false);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(3);
    *button = new PictureButton(cell);
    (*button)->setFixedSize(18, 18);
    (*button)->setSkinImages(QStringLiteral("BTN_PLAY_SMALL"),
                             QStringLiteral("BTN_PLAY_SMALL_HOVER"));
    *label = makeLabel(cell, QString(), QString());
    (*label)->setCursor(Qt::PointingHandCursor);
    layout->addWidget(*button);
    layout->addWidget(*label, 1);
    return cell;
}

ComparisonEntry::ComparisonEntry(QWidget* parent) : ItemListEntry(parent) {
    setFixedHeight(30);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    lblWord = makeLabel(this, QStringLiteral("lblWord"), QString());
    lblWord->setFixedWidth(140);
    lblWord->setContentsMargins(6, 0, 0, 0);
    layout->addWidget(lblWord);
    layout->addWidget(makeDivider(this));
    pnlUserSyllable = makeSyllableCell(this, QStringLiteral("pnlUserSyllable"),
                                       &imgHoverUserSyllable, &lblUserSyllable);
    layout->addWidget(pnlUserSyllable);
    layout->addWidget(makeDivider(this));
    pnlTeacherSyllable = makeSyllableCell(this, QStringLiteral("pnlTeacherSyllable"),
                                          &imgHoverTeacherSyllable, &lblTeacherSyllable);
    layout->addWidget(pnlTeacherSyllable);
    layout->addWidget(makeDivider(this));
    imgLearner = new ScoreBar(this);
    imgLearner->setObjectName(QStringLiteral("imgStudent"));
    imgLearner->setFixedWidth(130);
    layout->addWidget(imgLearner);
    layout->addWidget(makeDivider(this));
    imgTeacher = new ScoreBar(this);
    imgTeacher->setObjectName(QStringLiteral("imgTeacher"));
    imgTeacher->setFixedWidth(130);
    layout->addWidget(imgTeacher);
    layout->addWidget(makeDivider(this));
    lblComments = makeLabel(this, QStringLiteral("lblComments"), QString());
    layout->addWidget(lblComments, 1);

    imgHoverUserSyllable->onClick = [this](PictureButton*) { chooseSide(0); };
    imgHoverTeacherSyllable->onClick = [this](PictureButton*) { chooseSide(1); };
    lblUserSyllable->installEventFilter(this);
    lblTeacherSyllable->installEventFilter(this);
}

bool ComparisonEntry::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == lblUserSyllable) {
            chooseSide(0);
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
    return ItemListEntry::eventFilter(watched, event);
}

void ComparisonEntry::setRow(const QString& wordText, const QString& syllableText,
                                const QString& comment, int teacherValue, int learnerValue) {
    lblWord->setText(wordText);
    const bool hasSyllable = !syllableText.isEmpty();
    for (QLabel* l : {lblUserSyllable, lblTeacherSyllable}) l->setText(syllableText);
    imgHoverUserSyllable->setVisible(hasSyllable);
    imgHoverTeacherSyllable->setVisible(hasSyllable);
    imgLearner->setScore(learnerValue, true);
    imgLearner->setToolTip(scoreImageHint(learnerValue));
    imgTeacher->setScore(teacherValue, true);
    imgTeacher->setToolTip(scoreImageHint(teacherValue));
    lblComments->setText(QStringLiteral("  ") + comment);
}

void ComparisonEntry::chooseSide(int chosen) {
    m_side = chosen;
    paintCell(pnlUserSyllable, palette().color(QPalette::Window), false);
    paintCell(pnlTeacherSyllable, palette().color(QPalette::Window), false);
    paintCell(chosen == 0 ? pnlUserSyllable : pnlTeacherSyllable,
              skinColour(SkinColour::Highlight), true);
    select();
}

ComparisonTab::ComparisonTab(ComparisonKind k, const AnalysisResult* r,
                                         QWidget* parent)
    : QFrame(parent), m_kind(k), m_result(r) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, skinColour(SkinColour::Control));
    setPalette(p);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    itemList = new ItemList(this);
    itemList->setObjectName(QStringLiteral("fmeItemList"));
    layout->addWidget(itemList);
    itemList->showCaptions();
    QString learner, teacher;
    switch (m_kind) {
        case ComparisonKind::Pitch:
            setObjectName(QStringLiteral("fmePitch"));
            learner = uiText("STUDENT_PITCH", "Your pitch");
            teacher = uiText("TEACHER_PITCH", "Teacher's pitch");
            break;
        case ComparisonKind::Timing:
            setObjectName(QStringLiteral("fmeTiming"));
            learner = uiText("STUDENT_TIMING", "Your timing");
            teacher = uiText("TEACHER_TIMING", "Teacher's timing");
            break;
        case ComparisonKind::Loudness:
            setObjectName(QStringLiteral("fmeLoudness"));
            learner = uiText("STUDENT_LOUDNESS", "Your loudness");
            teacher = uiText("TEACHER_LOUDNESS", "Teacher's loudness");
            break;
    }
    itemList->addCaption(uiText("WORD", "Word"), 142, Qt::AlignLeft);
    itemList->addCaption(uiText("STUDENT", "Student"), 82, Qt::AlignLeft);
    itemList->addCaption(uiText("TEACHER", "Teacher"), 82, Qt::AlignLeft);
    itemList->addCaption(learner, 132, Qt::AlignLeft);
    itemList->addCaption(teacher, 132, Qt::AlignLeft);
    itemList->addCaption(uiText("COMMENTS", "Comments"), 151, Qt::AlignRight);
    // Captions in the lists' text font, so that the narrow columns' headings fit.
    for (QLabel* caption : itemList->pnlCaptions->findChildren<QLabel*>()) {
        QFont font = standardFont();
        font.setBold(true);
        caption->setFont(font);
    }
    itemList->onItemSelected = [this](ItemListEntry* row) { itemListSelectionChanged(row); };
}

void ComparisonTab::showWord(int w) {
    const bool hide = m_kind == ComparisonKind::Loudness;
    if (hide) itemList->setVisible(false);
    itemList->clear();
    m_word = w;
    for (const ComparisonRow& row : comparisonRows(*m_result, w, m_kind)) {
        auto* item = new ComparisonEntry;
        item->syllable = row.syllable;
        item->id = row.syllable;
        const QString comment = row.commentKey.isEmpty() ? QString() : uiTextOf(row.commentKey);
        item->setRow(row.wordText, row.syllableText, comment, row.teacher, row.learner);
        itemList->addRow(item, QStringLiteral("fmeComparisonItem"));
    }
    itemList->addDivider();
    if (hide) itemList->setVisible(true);
}

void ComparisonTab::itemListSelectionChanged(ItemListEntry* row) {
    auto* item = qobject_cast<ComparisonEntry*>(row);
    if (!item || !m_play) return;
    m_play(m_word, item->syllable, item->side() == 1, -1);
}

}  // namespace varnolt
