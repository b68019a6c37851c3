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
              m_services.colour(SkinColour::Highlight), true);
    select();
}

ComparisonTab::ComparisonTab(const PracticeServices& services, ComparisonKind k,
                             const AnalysisResult* r, QWidget* parent)
    : QFrame(parent), m_services(services), m_kind(k), m_result(r) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, m_services.colour(SkinColour::Control));
    setPalette(p);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    itemList = new ItemList(m_services.style(), this);
    itemList->setObjectName(QStringLiteral("fmeItemList"));
    layout->addWidget(itemList);
    itemList->showCaptions();
    QString learner, teacher;
    switch (m_kind) {
        case ComparisonKind::Pitch:
            setObjectName(QStringLiteral("fmePitch"));
            learner = m_services.text("STUDENT_PITCH", "Your pitch");
            teacher = m_services.text("TEACHER_PITCH", "Teacher's pitch");
            break;
        case ComparisonKind::Timing:
            setObjectName(QStringLiteral("fmeTiming"));
            learner = m_services.text("STUDENT_TIMING", "Your timing");
            teacher = m_services.text("TEACHER_TIMING", "Teacher's timing");
            break;
        case ComparisonKind::Loudness:
            setObjectName(QStringLiteral("fmeLoudness"));
            learner = m_services.text("STUDENT_LOUDNESS", "Your loudness");
            teacher = m_services.text("TEACHER_LOUDNESS", "Teacher's loudness");
            break;
    }
    itemList->addCaption(m_services.text("WORD", "Word"), 142, Qt::AlignLeft);
    itemList->addCaption(m_services.text("STUDENT", "Student"), 82, Qt::AlignLeft);
    itemList->addCaption(m_services.text("TEACHER", "Teacher"), 82, Qt::AlignLeft);
    itemList->addCaption(learner, 132, Qt::AlignLeft);
    itemList->addCaption(teacher, 132, Qt::AlignLeft);
    itemList->addCaption(m_services.text("COMMENTS", "Comments"), 151, Qt::AlignRight);
    // Captions in the lists' text font, so that the narrow columns' headings fit.
    for (QLabel* caption : itemList->pnlCaptions->findChildren<QLabel*>()) {
        QFont font = m_services.standardFont();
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
        auto* item = new ComparisonEntry(m_services);
        item->syllable = row.syllable;
        item->id = row.syllable;
        const QString comment =
            row.commentKey.isEmpty() ? QString() : m_services.textOf(row.commentKey);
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
