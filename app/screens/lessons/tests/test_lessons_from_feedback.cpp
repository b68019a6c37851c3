// From the pronunciation feedback to the lessons: a phoneme said below the pass mark offers its
// sound lesson, and its minimal-pair drill where the course has one; each opens for that phoneme.
#include <QPushButton>
#include <QTableView>

#include "CourseDatabase.h"
#include "FeedbackFixture.h"
#include "screens/feedback/PhonemeScoreEntry.h"
#include "screens/feedback/PronunciationTab.h"
#include "screens/lessons/MinimalPairsScreen.h"
#include "screens/lessons/SoundLessonsScreen.h"
#include "widgets/ItemList.h"
#include "widgets/RecordListView.h"

namespace varnolt {

namespace {

using lessontest::CourseDatabase;

class LessonsFromFeedback : public CourseDatabase {};

TEST_F(LessonsFromFeedback, LowPhonemeOpensItsLessonAndDrill) {
    const AnalysisResult result = feedbacktest::sampleResult();
    PronunciationTab tab(services(), &result);
    SoundLessonsScreen lessons(services(), *m_tracker);
    MinimalPairsScreen pairs(services());
    tab.onOpenSoundLesson = [&](int phoneme) { lessons.showSoundLessons(phoneme); };
    tab.onOpenMinimalPairs = [&](int phoneme) { pairs.showMinimalPairs(phoneme); };
    tab.hasMinimalPairs = [this](int phoneme) { return MinimalPairsScreen::hasPairs(services(), phoneme); };
    tab.resize(900, 300);

    const struct {
        int word;
        int phoneme;  // the teacher's code of the chosen row
        bool lesson, drill;
    } cases[] = {
        {0, -8, true, true},    // "please": its z heard as s, 55; "Sip or zip" contrasts z
        {1, 2, true, false},    // "sit": its vowel heard as the one of "see", 24; no pair has it
        {1, -7, false, false},  // "sit": s, 81
        {2, -13, false, false}, // "sofa": f, 83
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phoneme);
        tab.showWord(c.word);
        // Nothing is offered before a row is chosen.
        EXPECT_FALSE(tab.btnSoundLesson->isVisibleTo(&tab));
        PhonemeScoreEntry* row = nullptr;
        for (ItemListEntry* r : tab.itemList->rows())
            if (auto* p = qobject_cast<PhonemeScoreEntry*>(r); p && p->teacherValue == c.phoneme) row = p;
        ASSERT_NE(row, nullptr);
        tab.itemList->itemSelected(row);
        EXPECT_EQ(tab.btnSoundLesson->isVisibleTo(&tab), c.lesson);
        EXPECT_EQ(tab.btnMinimalPairs->isVisibleTo(&tab), c.drill);
        if (c.drill) screenshot(&tab, QStringLiteral("feedback-lessons-offered"));
        if (c.drill) {
            tab.btnMinimalPairs->click();
            EXPECT_EQ(pairs.phoneme(), c.phoneme);
            ASSERT_GT(pairs.listView->model()->rowCount(), 0);
            for (int i = 0; i < pairs.listView->model()->rowCount(); ++i) {
                const SoundLesson l = m_ops->content.loadSoundLesson(pairs.listView->keyOfRow(i));
                EXPECT_TRUE(l.phoneme1 == c.phoneme || l.phoneme2 == c.phoneme) << l.name.toStdString();
            }
        }
        if (c.lesson) {
            tab.btnSoundLesson->click();
            EXPECT_EQ(lessons.selectedPhoneme(), c.phoneme);
            EXPECT_EQ(lessons.phonemeList->selectedRow(), lessons.rowOfPhoneme(c.phoneme));
        }
    }
}

}  // namespace

}  // namespace varnolt
