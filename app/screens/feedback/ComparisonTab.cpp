/*
 * Shows one feedback tab, for pitch, timing or loudness, made of a bold advice line above an
 * ItemList of syllable rows under six captions whose two score headings depend on the kind.
 * showWord() sets the advice from the result's score for that kind and adds one ComparisonEntry
 * for each comparison row of the given word. Selecting a row calls m_play with the word, the row's
 * syllable, whether the teacher's side was chosen and -1.
 */
#include "screens/feedback/ComparisonTab.h"

#include <QLabel>
#include <QVBoxLayout>

#include "widgets/ItemList.h"
#include "widgets/SkinPictures.h"
#include "screens/feedback/ComparisonEntry.h"
#include "screens/feedback/PracticeServices.h"

namespace varnolt {

// The analysis result is held by pointer and not owned: it must be non-null and alive whenever
// showWord() runs, since that method dereferences it.
ComparisonTab::ComparisonTab(const PracticeServices& services, ComparisonKind k,
                             const AnalysisResult* r, QWidget* parent)
    : QFrame(parent), m_services(services), m_kind(k), m_result(r) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, m_services.colour(SkinColour::Control));
    setPalette(p);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    lblAdvice = makeLabel(m_services.standardFont(), this, QStringLiteral("lblAdvice"), QString());
    lblAdvice->setWordWrap(true);
    lblAdvice->setContentsMargins(8, 6, 8, 6);
    QFont adviceFont = lblAdvice->font();
    adviceFont.setBold(true);
    lblAdvice->setFont(adviceFont);
    layout->addWidget(lblAdvice);
    itemList = new ItemList(m_services.style(), this);
    itemList->setObjectName(QStringLiteral("fmeItemList"));
    layout->addWidget(itemList);
    itemList->showCaptions();
    QString learner, teacher;
    // The object name and the two score headings depend on the kind.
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
    // For loudness the list is hidden while it is emptied and refilled, then shown again at the
    // end; the other kinds refill it while it is visible.
    const bool hide = m_kind == ComparisonKind::Loudness;
    if (hide) itemList->setVisible(false);
    itemList->clear();
    m_word = w;
    lblAdvice->setText(m_services.textOf(comparisonAdviceKey(m_kind, comparisonScore(*m_result, m_kind))));
    for (const ComparisonRow& row : comparisonRows(*m_result, w, m_kind)) {
        auto* item = new ComparisonEntry(m_services);
        item->syllable = row.syllable;
        // The row id is the syllable index as well, so a row can be looked up by its syllable.
        item->id = row.syllable;
        // An empty comment key gives an empty comment rather than a text lookup.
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
    // A selection that is not a ComparisonEntry, or a tab with no play callback, plays nothing;
    // side 1 asks for the teacher's recording.
    if (!item || !m_play) return;
    m_play(m_word, item->syllable, item->side() == 1, -1);
}

}  // namespace varnolt
