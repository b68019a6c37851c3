// The practice screens over a fresh SQLite database and a hand-made analysis result: what an
// analysed attempt does to the list row and the stored progress, how the result tabs follow the
// recorder, and the theme chooser's way to the exercises.
#include <QStackedWidget>
#include <QTableView>

#include "FeedbackFixture.h"
#include "PracticeTestSupport.h"
#include "screens/components/CFourTabsFrame.h"
#include "screens/components/CItemListFrame.h"
#include "screens/components/CVirtualListViewFrame.h"
#include "screens/feedback/RComparisonFrames.h"
#include "screens/feedback/RPronunciationFrame.h"
#include "screens/feedback/RScoresFrame.h"
#include "screens/feedback/RVoiceRecorderFrame.h"
#include "screens/feedback/RWordControlFrame.h"
#include "screens/practice/FSpeechFrame.h"
#include "screens/practice/FThemesFrame.h"
#include "screens/practice/FVoicingFrame.h"
#include "screens/practice/PracticeScoreUpload.h"

namespace {

using practicetest::PracticeDatabase;

struct TUpload {
    QString Theme, Item;
    TScores Scores;
    int Level = 0, Type = 0;
};

class RecordingUploader : public TPracticeScoreUploader {
  public:
    void UploadThemeScore(const QString& theme, const QString& item, const TScores& scores,
                          int level, int type) override {
        uploads.append({theme, item, scores, level, type});
    }
    QList<TUpload> uploads;
};

// The analyser has finished: the recorder lays out its charts and tells its owner.
void analysed(TfmeVoiceRecorder* recorder) {
    recorder->ShowAnalysedResults();
    recorder->OnResultsReady(recorder);
}

class SpeechScreen : public PracticeDatabase {
  protected:
    void SetUp() override {
        PracticeDatabase::SetUp();
        theme = AddTheme(QStringLiteral("Greetings"), 2);
        hello = AddItem(theme, QStringLiteral("Hello there."), itSentence);
        morning = AddItem(theme, QStringLiteral("Good morning."), itSentence);
        AddItem(theme, QStringLiteral("hello"), itWord, QStringLiteral("a greeting"));
        PracticeScoreUploader = &uploader;
        screen = std::make_unique<TfmeSpeech>();
        screen->resize(1000, 760);
        screen->show();
    }
    void TearDown() override {
        screen.reset();
        PracticeScoreUploader = nullptr;
        PracticeDatabase::TearDown();
    }
    int rowOf(int itemId) const {
        const auto& records = screen->fmeVlvw->Records();
        for (int r = 0; r < records.size(); ++r)
            if (records[r].Key == itemId) return r;
        return -1;
    }
    void choose(int itemId) {
        screen->fmeVlvw->lvw->selectRow(rowOf(itemId));
        ASSERT_EQ(screen->SelectedItemId(), itemId);
    }
    TfmeVoiceRecorder* recorder() const { return screen->fmeVoicing->VoiceRecorder(); }

    RecordingUploader uploader;
    std::unique_ptr<TfmeSpeech> screen;
    int theme = -1, hello = -1, morning = -1;
};

TEST_F(SpeechScreen, AnAnalysedAttemptMarksItsRowByThePassMarkAndIsSaved) {
    screen->ShowThemeSentences(theme);
    EXPECT_EQ(screen->fmeVlvw->Records().size(), 2);
    EXPECT_EQ(screen->SaveMode(), TSaveMode::ThemeItem);
    choose(hello);

    // In order: overall, then the row's status picture (1 passed, 2 failed).
    const struct {
        int overall;
        QString status;
    } cases[] = {{59, QStringLiteral("2")}, {60, QStringLiteral("1")}};
    for (const auto& c : cases) {
        lumeriser.Result = feedbacktest::SampleResult();
        lumeriser.Result.Overall = c.overall;
        lumeriser.Result.Pronunciation = 51;
        lumeriser.Result.Pitch = 52;
        lumeriser.Result.Timing = 53;
        lumeriser.Result.Loudness = 54;
        analysed(recorder());
        const QStringList values = screen->fmeVlvw->Records()[rowOf(hello)].Values;
        EXPECT_EQ(values[0], c.status) << c.overall;
        EXPECT_EQ(values[2], QString::number(c.overall));
        EXPECT_EQ(StoredScores(hello), (QList<int>{c.overall, 51, 52, 53, 54})) << c.overall;
    }
    EXPECT_TRUE(StoredScores(morning).isEmpty());
    ASSERT_EQ(uploader.uploads.size(), 2);
    const TUpload& sent = uploader.uploads.last();
    EXPECT_EQ(sent.Theme, QStringLiteral("Greetings"));
    EXPECT_EQ(sent.Item, QStringLiteral("Hello there."));
    EXPECT_EQ(sent.Level, 2);
    EXPECT_EQ(sent.Type, int(itSentence));
    EXPECT_EQ(sent.Scores.Loudness, 54);
    EXPECT_TRUE(messages.isEmpty());

    // The list shown again reads the stored best score back.
    screen->ShowThemeSentences(theme);
    EXPECT_EQ(screen->fmeVlvw->Records()[rowOf(hello)].Values[2], QStringLiteral("60"));
}

TEST_F(SpeechScreen, AScoreThatCannotBeStoredIsShownAndTheLearnerIsTold) {
    screen->ShowThemeSentences(theme);
    choose(hello);
    ASSERT_TRUE(db.Command(QStringLiteral("DROP TABLE USER_THEME_PROGRESS")));
    lumeriser.Result = feedbacktest::SampleResult();
    analysed(recorder());
    EXPECT_EQ(screen->fmeVlvw->Records()[rowOf(hello)].Values[2],
              QString::number(lumeriser.Result.Overall));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], UiText("PRACTICE_SCORE_NOT_SAVED", ""));
    EXPECT_TRUE(uploader.uploads.isEmpty());
}

TEST_F(SpeechScreen, WordsListHasDefinitionsAndKeepsNamesWithTheListSeparators) {
    const int odd =
        AddItem(theme, QStringLiteral("fish~chips|peas"), itWord, QStringLiteral("food"));
    screen->ShowThemeWords(theme);
    EXPECT_EQ(screen->fmeVlvw->ColumnKinds().size(), 4);
    const QStringList values = screen->fmeVlvw->Records()[rowOf(odd)].Values;
    EXPECT_EQ(values, (QStringList{QStringLiteral("0"), QStringLiteral("fish~chips|peas"),
                                   QString(), QStringLiteral("food")}));
    screen->ShowThemeSentences(theme);
    EXPECT_EQ(screen->fmeVlvw->ColumnKinds().size(), 3);
}

TEST_F(SpeechScreen, DeselectingTheRowClearsScoresChartsAndResults) {
    screen->ShowThemeSentences(theme);
    choose(morning);
    lumeriser.Result = feedbacktest::SampleResult();
    analysed(recorder());
    ASSERT_TRUE(screen->fmeVoicing->ResultsShown());
    ASSERT_EQ(screen->fmeVoicing->fmeScores->imgScore[0]->Score(), lumeriser.Result.Overall);

    screen->fmeVlvw->lvw->clearSelection();
    EXPECT_EQ(screen->SelectedItemId(), -1);
    EXPECT_FALSE(screen->fmeVoicing->ResultsShown());
    for (TScoreBar* bar : screen->fmeVoicing->fmeScores->imgScore) EXPECT_EQ(bar->Score(), 0);
    for (TfmeWordControl* chart : recorder()->StudentCharts()) EXPECT_FALSE(chart->isVisible());
    EXPECT_EQ(recorder()->SelectedWord(), -1);
}

TEST_F(SpeechScreen, SoundLessonWordsAreSavedUnderTheirLessonAndThePractisedSound) {
    const int ship = AddItem(theme, QStringLiteral("ship"), itWord, QStringLiteral("a boat"));
    const int chip = AddItem(theme, QStringLiteral("chip"), itWord, QStringLiteral("a slice"));
    const int shipLesson = ops->AddWordLesson(QStringLiteral("ship"), accent, 1, ship);
    const int chipLesson = ops->AddWordLesson(QStringLiteral("chip"), accent, 1, chip);
    ASSERT_TRUE(shipLesson >= 0 && chipLesson >= 0);
    screen->ShowSoundLessonWords(2);  // the vowel of both words
    EXPECT_EQ(screen->SaveMode(), TSaveMode::SoundLessonWord);
    ASSERT_EQ(screen->fmeVlvw->Records().size(), 2);

    const auto stored = [this](int lesson) {
        return db
            .Query(
                "SELECT USP_OVERALL, USP_PHNM_VAL, USP_SOL_SLT_ID FROM USER_SL_PROGRESS WHERE "
                "USP_SOL_ID = ?",
                {lesson})
            .Rows;
    };
    lumeriser.Result = feedbacktest::SampleResult();
    choose(ship);
    analysed(recorder());
    ASSERT_EQ(stored(shipLesson).size(), 1);
    EXPECT_EQ(stored(shipLesson)[0], (QVariantList{lumeriser.Result.Overall, 2, 2}));

    // A word whose lesson went away keeps the new score in its row only.
    choose(chip);
    ASSERT_TRUE(
        db.Command(QStringLiteral("DELETE FROM SOUND_LESSONS WHERE SOL_ID = ?"), {chipLesson}));
    analysed(recorder());
    EXPECT_EQ(screen->fmeVlvw->Records()[rowOf(chip)].Values[2],
              QString::number(lumeriser.Result.Overall));
    EXPECT_TRUE(stored(chipLesson).isEmpty());
    EXPECT_TRUE(messages.isEmpty());
}

// ---- the feedback block ------------------------------------------------------------------------

class VoicingBlock : public PracticeDatabase {};

TEST_F(VoicingBlock, ResultTabsShowTheRecordersWordAndHideForANewRecording) {
    TfmeVoicing block;
    block.resize(1000, 700);
    block.show();
    QList<int> published;
    block.OnSpeechResult = [&](TfmeVoicing*, int overall, int loudness, int timing, int pitch,
                               int pron) {
        published = {overall, loudness, timing, pitch, pron};
    };
    TfmeVoiceRecorder* recorder = block.VoiceRecorder();
    EXPECT_FALSE(block.ResultsShown());

    lumeriser.Result = feedbacktest::SampleResult();
    const TLumeriseResult& r = lumeriser.Result;
    analysed(recorder);
    EXPECT_EQ(published, (QList<int>{r.Overall, r.Loudness, r.Timing, r.Pitch, r.Pronunciation}));
    EXPECT_EQ(block.fmeScores->imgScore[1]->Score(), r.Pronunciation);
    EXPECT_EQ(block.fmeScores->imgScore[4]->Score(), r.Loudness);
    ASSERT_TRUE(block.ResultsShown());
    EXPECT_EQ(block.CurrentTab(), TfmeVoicing::TabPronunciation);
    EXPECT_EQ(block.fmeFourTabs->CurrentTab(), 1);
    const int worst = recorder->SelectedWord();
    EXPECT_EQ(worst, 1);
    EXPECT_EQ(block.fmePronunciation->Word(), worst);
    EXPECT_FALSE(block.fmePronunciation->fmeItemList->Rows().isEmpty());

    for (int tab = TfmeVoicing::TabPitch; tab <= TfmeVoicing::TabLoudness; ++tab) {
        block.fmeFourTabs->SelectTab(tab);
        EXPECT_EQ(block.CurrentTab(), tab);
        EXPECT_EQ(block.pnlResults->currentWidget(), block.ResultFrame(tab));
        EXPECT_EQ(static_cast<TfmeComparisonFrame*>(block.ResultFrame(tab))->Word(), worst);
        EXPECT_EQ(recorder->DisplayMode(), tab);
    }

    // Another word chosen in the recorder while the pitch tab is open: its table follows.
    block.fmeFourTabs->SelectTab(TfmeVoicing::TabPitch);
    TfmeWordControl* sofa = recorder->StudentCharts()[2];
    sofa->OnClick(sofa);
    EXPECT_EQ(recorder->SelectedWord(), 2);
    EXPECT_EQ(static_cast<TfmeComparisonFrame*>(block.fmePitch)->Word(), 2);

    // A new recording hides everything until its analysis is done.
    recorder->OnRecordingStarted(recorder);
    EXPECT_FALSE(block.ResultsShown());
    EXPECT_EQ(block.fmeScores->imgScore[0]->Score(), 0);
    analysed(recorder);
    EXPECT_TRUE(block.ResultsShown());
    EXPECT_EQ(block.CurrentTab(), TfmeVoicing::TabPronunciation);
    EXPECT_EQ(block.pnlResults->currentWidget(), block.fmePronunciation);
}

// ---- the theme chooser -------------------------------------------------------------------------

class ThemeChooser : public PracticeDatabase {};

TEST_F(ThemeChooser, ThemesByLevelWithProgressOpenTheChosenExercise) {
    const int cafe = AddTheme(QStringLiteral("At the Cafe"), 1);
    const int travel = AddTheme(QStringLiteral("Travel"), 2);
    const int coffee = AddItem(cafe, QStringLiteral("A coffee, please."), itSentence);
    AddItem(cafe, QStringLiteral("Some water."), itSentence);
    AddItem(cafe, QStringLiteral("cup"), itWord);
    AddItem(travel, QStringLiteral("Where is the station?"), itSentence);
    TScores scores;
    scores.Overall = 80;
    ASSERT_TRUE(ops->SaveThemeItemScore(dtmUtilities->CurrentUserId, cafe, coffee, itSentence,
                                        QStringLiteral("At the Cafe"),
                                        QStringLiteral("A coffee, please."), scores));

    TfmeThemes themes;
    QList<QPair<int, int>> opened;
    themes.OnOpenExercise = [&](int exercise, int theme) { opened.append({exercise, theme}); };
    themes.resize(1000, 600);
    themes.show();
    themes.ShowThemes(-1);

    QStringList shown;
    for (TfmeItemListItem* row : themes.fmeItemListThemes->Rows()) {
        if (auto* caption = qobject_cast<TfmeItemCaption*>(row)) shown << caption->Caption();
        if (auto* item = qobject_cast<TfmeItem*>(row))
            shown << item->lblCaption->text() + QStringLiteral(" %1/%2")
                                                    .arg(item->imgCompleted->Score())
                                                    .arg(item->imgAverage->Score());
    }
    EXPECT_EQ(shown, (QStringList{ops->LevelName(1), QStringLiteral("At the Cafe 33/80"),
                                  ops->LevelName(2), QStringLiteral("Travel 0/0")}));
    // The first theme is chosen, and the exercise rows show its progress.
    EXPECT_EQ(themes.SelectedThemeId(), cafe);
    auto* sentences = qobject_cast<TfmeLargeItem*>(
        themes.fmeItemListTypes->FindRow(TfmeThemes::ExerciseSentences));
    auto* words =
        qobject_cast<TfmeLargeItem*>(themes.fmeItemListTypes->FindRow(TfmeThemes::ExerciseWords));
    ASSERT_TRUE(sentences && words);
    EXPECT_EQ(sentences->imgCompleted->Score(), 50);
    EXPECT_EQ(sentences->imgAverage->Score(), 80);
    EXPECT_EQ(words->imgCompleted->Score(), 0);
    EXPECT_TRUE(opened.isEmpty());

    themes.fmeItemListTypes->SelectById(TfmeThemes::ExerciseWords);
    themes.ShowThemes(travel);
    EXPECT_EQ(sentences->imgCompleted->Score(), 0);
    themes.fmeItemListTypes->SelectById(TfmeThemes::ExerciseSentences);
    EXPECT_EQ(opened, (QList<QPair<int, int>>{{TfmeThemes::ExerciseWords, cafe},
                                              {TfmeThemes::ExerciseSentences, travel}}));
}

TEST_F(ThemeChooser, AnExerciseBeforeAThemeAsksForOne) {
    TfmeThemes themes;
    int opened = 0;
    themes.OnOpenExercise = [&](int, int) { ++opened; };
    themes.ShowThemes(-1);  // no themes at all
    themes.fmeItemListTypes->SelectById(TfmeThemes::ExerciseSentences);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(themes.fmeItemListTypes->SelectedId(), -1);
    EXPECT_EQ(messages, QStringList{UiText("MUST_SELECT", "")});
}

}  // namespace
