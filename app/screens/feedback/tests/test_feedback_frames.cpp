// The result frames over a hand-made analysis: the pronunciation list and its mouth diagram, the
// large mouth form, the syllable tables, the recorder's item states, and screenshots of the
// filled result view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <vector>

#include "AudioTestSupport.h"
#include "FeedbackFixture.h"
#include "audio/SampleFiles.h"
#include "config/AppConfig.h"
#include "audio/WaveInputDevice.h"
#include "analysis/AnalysisClient.h"
#include "widgets/ItemList.h"
#include "widgets/ScoreBar.h"
#include "widgets/SkinPictures.h"
#include "screens/feedback/ComparisonEntry.h"
#include "screens/feedback/ComparisonTab.h"
#include "screens/feedback/LargeMouthDialog.h"
#include "screens/feedback/MouthDiagram.h"
#include "screens/feedback/PhonemeScoreEntry.h"
#include "screens/feedback/PronunciationTab.h"
#include "screens/feedback/ScoreSummary.h"
#include "screens/feedback/VoiceRecorderWidget.h"
#include "screens/feedback/WordChartPanel.h"

namespace varnolt {

using namespace feedbacktest;

namespace {

// One call to a play handler: word, syllable, teacher side and phoneme. Choosing a whole syllable
// arrives with phoneme −1. The defaulted == lets lists of calls be compared with EXPECT_EQ.
struct PlayCall {
    int word, syllable;
    bool teacher;
    int phoneme;
    bool operator==(const PlayCall&) const = default;
};

// Keeps only the rows of the item list that are phoneme entries and skips any other kind of row.
QList<PhonemeScoreEntry*> phonemeRows(PronunciationTab& frame) {
    QList<PhonemeScoreEntry*> rows;
    for (ItemListEntry* row : frame.itemList->rows())
        if (auto* p = qobject_cast<PhonemeScoreEntry*>(row)) rows.append(p);
    return rows;
}

// Ticks the diagram's timer by hand until its animation ends. The cap of 1000 ticks keeps a stuck
// animation from hanging the test.
void runAnimation(MouthDiagram& diagram) {
    for (int i = 0; i < 1000 && diagram.animating(); ++i) diagram.tmrTimer();
}

// Each test gets a fresh database and its own copy of the sample result, so a test may edit
// m_result before it builds a frame.
class FeedbackFrames : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(m_program.ok); }
    Program m_program;
    AnalysisResult m_result = sampleResult();
};

TEST_F(FeedbackFrames, PronunciationListHasARowPerPhonemeOfTheWord) {
    PronunciationTab frame(m_program.services(), &m_result);
    frame.resize(900, 300);
    frame.showWord(2);  // "sofa": so (s, ow), fa (f, ax)
    const QList<PhonemeScoreEntry*> rows = phonemeRows(frame);
    // sofa has two syllables of two phonemes each, which gives four rows.
    ASSERT_EQ(rows.size(), 4);
    struct Expected {
        const char* word;
        const char* syllable;
        int syllableIndex, phonemeIndex, teacher, learner, score;
        const char* picture;
    } expected[] = {
        {"sofa", "so", 0, 0, -7, -7, 90, "s.png"},
        {"", "", 0, 1, 16, 16, 66, "ow.png"},
        {"", "fa", 1, 0, -13, -13, 83, "f.png"},
        {"", "", 1, 1, 11, 11, 70, "ax.png"},
    };
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const Expected& e = expected[i];
        EXPECT_EQ(rows[i]->lblWord->text(), QString::fromUtf8(e.word));
        EXPECT_EQ(rows[i]->lblTeacherSyllable->text(), QString::fromUtf8(e.syllable));
        EXPECT_EQ(rows[i]->syllableIndex, e.syllableIndex);
        EXPECT_EQ(rows[i]->phonemeIndex, e.phonemeIndex);
        EXPECT_EQ(rows[i]->id, e.phonemeIndex);
        EXPECT_EQ(rows[i]->teacherValue, e.teacher);
        EXPECT_EQ(rows[i]->learnerValue, e.learner);
        EXPECT_EQ(rows[i]->imgScore->score(), e.score);
        EXPECT_TRUE(rows[i]->imgPhnmTeacher->file().endsWith(QString::fromUtf8(e.picture)))
            << qPrintable(rows[i]->imgPhnmTeacher->file());
    }
    // Every syllable's first phoneme was chosen in turn; the last one, a consonant, shows its
    // mouth picture.
    EXPECT_FALSE(frame.mouthDiagram->showsVowelChart());
    EXPECT_TRUE(frame.mouthDiagram->imgMouth->file().endsWith(QStringLiteral("mouth_f.png")));

    frame.showWord(7);  // beyond the words
    EXPECT_TRUE(phonemeRows(frame).isEmpty());
    // No rows also means no mouth picture is left over from the earlier word.
    EXPECT_FALSE(frame.mouthDiagram->imgMouth->hasPicture());
}

// Each row says what was heard beside what was expected, symbol and mouth, and marks a sound
// heard as another phoneme; where nothing was heard it shows nothing rather than the expected.
TEST_F(FeedbackFrames, PhonemeRowsShowTheSoundHeardBesideTheSoundExpected) {
    m_result.wordResults[1].learnerSyllables[0].phonemes[2].code = 0;  // the t of "sit" not heard
    PronunciationTab frame(m_program.services(), &m_result);
    frame.resize(900, 300);
    frame.showWord(1);  // "sit": s, ih heard as iy, t
    const QList<PhonemeScoreEntry*> rows = phonemeRows(frame);
    ASSERT_EQ(rows.size(), 3);
    struct Expected {
        const char* heard;
        const char* expected;
        bool other;
    } expected[] = {{"s", "s", false}, {"iy", "ih", true}, {"", "t", false}};
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const Expected& e = expected[i];
        const QString heard = QString::fromUtf8(e.heard);
        const QString wanted = QString::fromUtf8(e.expected);
        const auto shows = [](const PictureBox* box, const QString& file) {
            // An empty name means no picture at all. The leading '/' keeps "s.png" from matching
            // "mouth_s.png".
            return file.isEmpty() ? !box->hasPicture() : box->file().endsWith("/" + file);
        };
        EXPECT_TRUE(shows(rows[i]->imgPhnmLearner, heard.isEmpty() ? "" : heard + ".png"))
            << qPrintable(rows[i]->imgPhnmLearner->file());
        EXPECT_TRUE(shows(rows[i]->imgPhnmTeacher, wanted + ".png"));
        EXPECT_TRUE(shows(rows[i]->imgMouthHeard, heard.isEmpty() ? "" : "mouth_" + heard + ".png"))
            << qPrintable(rows[i]->imgMouthHeard->file());
        EXPECT_TRUE(shows(rows[i]->imgMouthExpected, "mouth_" + wanted + ".png"));
        EXPECT_EQ(rows[i]->heardOther(), e.other);
        // A filled background on the learner panel is the visible mark of a sound heard as another
        // phoneme.
        EXPECT_EQ(rows[i]->pnlPhonemeLearner->autoFillBackground(), e.other);
    }
    // Choosing the expected sound of a marked row keeps the mark on the heard one.
    rows[1]->choosePart(PhonemeScoreEntry::PartTeacherPhoneme);
    EXPECT_TRUE(rows[1]->pnlPhonemeLearner->autoFillBackground());
    EXPECT_TRUE(rows[1]->pnlPhonemeTeacher->autoFillBackground());
}

TEST_F(FeedbackFrames, EveryScoreIsWrittenOnItsBar) {
    ScoreSummary summary(m_program.services());
    summary.resize(900, 70);
    PronunciationTab frame(m_program.services(), &m_result);
    frame.resize(900, 300);
    frame.showWord(2);
    QList<ScoreBar*> bars(summary.imgScore.begin(), summary.imgScore.end());
    for (PhonemeScoreEntry* row : phonemeRows(frame)) bars.append(row->imgScore);
    // The five summary bars that showScores fills, plus one bar for each of sofa's four phoneme
    // rows.
    ASSERT_EQ(bars.size(), 9);
    // A scored bar looks different with its number than without; an unscored one has none.
    summary.showScores(87, 64, 45, 23, 100);
    // The first pass keeps the shown scores, and the trace shows each one; the second pass sets
    // every bar to 0. Only the first pass may differ with and without the number.
    for (const int score : {-1, 0}) {
        for (ScoreBar* bar : bars) {
            SCOPED_TRACE(score < 0 ? bar->score() : 0);
            if (score == 0) bar->setScore(0);
            ASSERT_TRUE(bar->showsNumber());
            const QImage with = bar->grab().toImage();
            bar->setShowNumber(false);
            const QImage without = bar->grab().toImage();
            bar->setShowNumber(true);
            EXPECT_EQ(with != without, score < 0);
        }
    }
}

TEST_F(FeedbackFrames, ChoosingAPartPlaysItAndShowsItsDiagram) {
    PronunciationTab frame(m_program.services(), &m_result);
    QList<PlayCall> calls;
    frame.setPlayHandler([&calls](int w, int s, bool t, int p) { calls.append({w, s, t, p}); });
    frame.showWord(1);             // "sit"
    EXPECT_TRUE(calls.isEmpty());  // choosing the first parts plays nothing
    const QList<PhonemeScoreEntry*> rows = phonemeRows(frame);
    ASSERT_EQ(rows.size(), 3);
    rows[1]->choosePart(PhonemeScoreEntry::PartTeacherPhoneme);
    rows[1]->choosePart(PhonemeScoreEntry::PartLearnerPhoneme);
    rows[0]->choosePart(PhonemeScoreEntry::PartTeacherSyllable);
    rows[2]->choosePart(PhonemeScoreEntry::PartLearnerSyllable);
    // The phoneme parts play phoneme 1 of the only syllable of "sit" on each side; the syllable
    // parts play that syllable whole (−1) from whichever row they are chosen in.
    EXPECT_EQ(calls, (QList<PlayCall>{
                         {1, 0, true, 1}, {1, 0, false, 1}, {1, 0, true, -1}, {1, 0, false, -1}}));

    // Choosing the learner vowel again brings back its vowel chart and starts its animation;
    // choosing a consonant afterwards stops it.
    rows[1]->choosePart(PhonemeScoreEntry::PartLearnerPhoneme);
    EXPECT_TRUE(frame.mouthDiagram->showsVowelChart());
    EXPECT_TRUE(frame.mouthDiagram->animating());
    rows[0]->choosePart(PhonemeScoreEntry::PartTeacherPhoneme);
    EXPECT_FALSE(frame.mouthDiagram->showsVowelChart());
    EXPECT_FALSE(frame.mouthDiagram->animating());
}

TEST_F(FeedbackFrames, VowelChartAnimatesOneSideThenDrawsTheOther) {
    MouthDiagram diagram(m_program.services(), &m_result, true);
    diagram.resize(250, 200);
    diagram.showPhoneme(1, 0, false, 1);  // the learner's vowel of "sit"
    ASSERT_TRUE(diagram.showsVowelChart());
    // The accent's twelve vowels stand where their formants map to.
    ASSERT_EQ(diagram.vowelPositions().size(), 12);
    const VowelRange range = m_program.repositories->content.accentVowelRange(m_program.accent, 1);
    // The first position pairs index 1 with the point that vowelChartPoint gives for the accent's
    // range and those formants.
    EXPECT_EQ(
        diagram.vowelPositions()[0],
        qMakePair(1, vowelChartPoint({range.minX, range.maxX, range.minY, range.maxY}, 2154, 392)));
    ASSERT_TRUE(diagram.animating());
    diagram.tmrTimer();
    // 7 points over the learner's 110 ms: 15 ms each, so the first 80-ms tick draws six.
    EXPECT_EQ(diagram.drawnPoints(), 6);
    EXPECT_FALSE(diagram.otherSideDrawn());
    runAnimation(diagram);
    EXPECT_EQ(diagram.drawnPoints(), 7);
    EXPECT_TRUE(diagram.otherSideDrawn());

    // Nothing to animate: the first tick draws the other side at once.
    m_result.wordResults[1].learnerSyllables[0].phonemes[1].vowelPoints.clear();
    diagram.showPhoneme(1, 0, false, 1);
    diagram.tmrTimer();
    EXPECT_FALSE(diagram.animating());
    EXPECT_EQ(diagram.drawnPoints(), 0);
    EXPECT_TRUE(diagram.otherSideDrawn());
}

TEST_F(FeedbackFrames, LargeMouthShowsWhatTheSoundWasHeardAsAndAdvice) {
    struct Case {
        const char* name;
        int word, syllable, phoneme;
        bool wrong, legend, advice;
        const char* wrongPicture;
    } cases[] = {
        {"ih heard as iy", 1, 0, 1, true, true, true, "mouth_iy.png"},
        {"iy heard as iy", 0, 0, 2, false, true, false, ""},
        {"z heard as s", 0, 0, 3, true, false, false, "mouth_s.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LargeMouthDialog form(m_program.services(), &m_result, c.word, c.syllable, c.phoneme, false);
        // isVisibleTo checks the form's own setting, since the form is never shown.
        EXPECT_EQ(form.lblWrongSound->isVisibleTo(&form), c.wrong);
        EXPECT_EQ(form.imgWrong->isVisibleTo(&form), c.wrong);
        if (c.wrong) {
            EXPECT_TRUE(form.imgWrong->file().endsWith(QString::fromUtf8(c.wrongPicture)));
        }
        EXPECT_EQ(form.pnlLabels->isVisibleTo(&form), c.legend);
        EXPECT_EQ(form.lblIns1->isVisibleTo(&form), c.advice);
        EXPECT_EQ(form.lblIns2->isVisibleTo(&form), c.advice);
    }
    // The learner's "sit" vowel lies further forward than the teacher's (F2 higher by about 250).
    LargeMouthDialog form(m_program.services(), &m_result, 1, 0, 1, true);
    // In the learner-side form, only the second advice line is filled for this vowel.
    EXPECT_EQ(form.lblIns2->text(), m_program.services().textOf(QStringLiteral("TONGUE_BACK")));
    EXPECT_TRUE(form.lblIns1->text().isEmpty());
}

TEST_F(FeedbackFrames, SyllableTablesCommentAndPlayTheChosenSide) {
    PitchTab pitch(m_program.services(), &m_result);
    QList<PlayCall> calls;
    pitch.setPlayHandler([&calls](int w, int s, bool t, int p) { calls.append({w, s, t, p}); });
    pitch.showWord(2);
    QList<ComparisonEntry*> rows;
    for (ItemListEntry* row : pitch.itemList->rows())
        if (auto* item = qobject_cast<ComparisonEntry*>(row)) rows.append(item);
    ASSERT_EQ(rows.size(), 2);
    // so: 58 against 90 of the word's largest 90 -> 64 % and 100 %; fa: 66 % and 61 %.
    EXPECT_EQ(rows[0]->lblComments->text(),
              QStringLiteral("  ") + m_program.services().textOf(QStringLiteral("PITCH_LOW")));
    EXPECT_EQ(rows[0]->imgLearner->score(), 64);
    EXPECT_EQ(rows[0]->imgTeacher->score(), 100);
    EXPECT_TRUE(rows[0]->imgLearner->neutral());
    EXPECT_EQ(rows[1]->lblComments->text(), QStringLiteral("  "));
    EXPECT_EQ(rows[0]->lblWord->text(), QStringLiteral("sofa"));
    EXPECT_TRUE(rows[1]->lblWord->text().isEmpty());
    // The advice over the table goes by the pitch score on the score bar (74), not by the rows.
    EXPECT_EQ(pitch.lblAdvice->text(),
              m_program.services().textOf(QStringLiteral("PITCH_ADVICE_FAIR")));
    // Side 1 plays the teacher and side 0 the learner, each as the whole syllable.
    rows[1]->chooseSide(1);
    rows[0]->chooseSide(0);
    EXPECT_EQ(calls, (QList<PlayCall>{{2, 1, true, -1}, {2, 0, false, -1}}));
}

class RecorderItems : public FeedbackFrames {
  protected:
    // A theme item whose wave file lies in the test's temporary folder; the file exists only if a
    // test writes it.
    ThemeItem item(const QString& file) {
        ThemeItem i;
        i.id = 5;
        i.name = QStringLiteral("Please sit sofa");
        i.fileName = file;
        return i;
    }
    QTemporaryDir m_recordings;
    AnalysisClient m_lumeriser;  // its models are never loaded here
};

TEST_F(RecorderItems, ItemWithoutAnalysisDataRecordsEvenWhenTheTeacherCannotPlay) {
    VoiceRecorderWidget recorder(m_program.services(&m_lumeriser));
    recorder.resize(800, 200);
    recorder.show();
    // No ".spt" beside it and no sound output: listening practice, and recording stays possible.
    recorder.showItem(item(m_recordings.filePath(QStringLiteral("please1.wav"))));
    // Without a .spt file beside the wave the recorder offers listening practice only.
    EXPECT_FALSE(recorder.analysisMode());
    EXPECT_EQ(recorder.lblLearnerText->text(),
              m_program.services().text("LI_NO_ANALYSIS",
                                        "Listening practice only, speech analysis available"));
    EXPECT_EQ(recorder.logic().recordBlock(), RecordBlock::None);
    EXPECT_TRUE(recorder.imgHoverRecord->isEnabled());
    EXPECT_FALSE(recorder.lblRecordReason->isVisible());
    // The learner's recording goes to a file named test.wav and not beside the item's wave.
    EXPECT_TRUE(recorder.learnerFile().endsWith(QStringLiteral("/test.wav")));
}

TEST_F(RecorderItems, AFailedRecordingIsReportedForTheProgressServerWithItsLevelsAndLength) {
    VoiceRecorderWidget recorder(m_program.services(&m_lumeriser));
    RecordingFailure failure;
    failure.themeName = QStringLiteral("Greetings");
    failure.itemName = QStringLiteral("Please sit sofa");
    failure.minLevel = -52;
    failure.maxLevel = -7;
    failure.recordedMs = 1230;
    failure.message = QStringLiteral("Zero length voice recorded.");
    // The recorder sets reportToServer itself; calling it directly checks that a failure reaches
    // the uploader in services().
    ASSERT_TRUE(recorder.logic().reportToServer);
    recorder.logic().reportToServer(failure);
    EXPECT_EQ(m_program.uploader.failures,
              QStringList{QStringLiteral(
                  "Greetings|Please sit sofa|-52|-7|1230|Zero length voice recorded.")});
}

TEST_F(RecorderItems, ItemWithAnalysisDataWaitsVisiblyForTheModels) {
    const QString wave = m_recordings.filePath(QStringLiteral("please1.wav"));
    // 441 samples of 1000, written as raw 16-bit values into the .spt file beside the wave. The
    // file's presence turns on analysis mode.
    const std::vector<qint16> display(441, 1000);
    QFile spt(m_recordings.filePath(QStringLiteral("please1.spt")));
    ASSERT_TRUE(spt.open(QIODevice::WriteOnly));
    spt.write(reinterpret_cast<const char*>(display.data()), qint64(display.size() * 2));
    spt.close();
    VoiceRecorderWidget recorder(m_program.services(&m_lumeriser));
    recorder.resize(800, 200);
    recorder.show();
    recorder.showItem(item(wave));
    EXPECT_TRUE(recorder.analysisMode());
    // The display wave is read from the .spt file into the client's result, 441 samples.
    EXPECT_EQ(m_lumeriser.result.teacherWave.size(), 441);
    ASSERT_EQ(recorder.teacherCharts().size(), 1);
    EXPECT_TRUE(recorder.teacherCharts()[0]->isVisible());
    // The single chart is the whole item, so it is captioned with the item text as for word −1 in
    // WordChartPanel.
    EXPECT_EQ(recorder.teacherCharts()[0]->caption(), QStringLiteral("Please sit sofa"));
    EXPECT_EQ(recorder.logic().recordBlock(), RecordBlock::ModelsLoading);
    EXPECT_FALSE(recorder.imgHoverRecord->isEnabled());
    EXPECT_TRUE(recorder.lblRecordReason->isVisible());
    EXPECT_FALSE(recorder.lblRecordReason->text().isEmpty());
}

TEST_F(RecorderItems, RecordsThroughTheCaptureComponentAndStopsAfterTrailingSilence) {
    ScriptedStream stream;
    auto device = std::make_unique<WaveInputDevice>();
    device->setSource(&stream);
    QDir().mkpath(programLook().config.userDataFolder);  // as the start-up check leaves it
    // No speaking level from a sound check: the recording still measures its own room, and
    // nothing listens before Record is pressed.
    AppConfig& config = programLook().config;
    const int configuredFloor = config.speakPoint;
    // speakPoint is zeroed only while the recorder is built and restored right after. The recorder
    // keeps the 0, as checked below, and the shared config goes back to its old value.
    config.speakPoint = 0;
    VoiceRecorderWidget recorder(m_program.services(&m_lumeriser), nullptr,
                                 std::make_unique<AudioCapture>(std::move(device)));
    config.speakPoint = configuredFloor;
    EXPECT_FALSE(recorder.capture().deviceOpen);
    EXPECT_EQ(recorder.logic().speakPoint, 0);
    int failures = 0;
    recorder.onRecordingFailed = [&failures](VoiceRecorderWidget*) { ++failures; };
    // Trailing silence of 800 ms stops the recording, which the size checks below depend on.
    recorder.logic().silenceVal = 800;
    int started = 0;
    recorder.onRecordingStarted = [&started](VoiceRecorderWidget*) { ++started; };
    recorder.show();
    recorder.showItem(item(m_recordings.filePath(QStringLiteral("please1.wav"))));
    EXPECT_FALSE(recorder.capture().deviceOpen);
    recorder.imgHoverRecordClick();
    ASSERT_TRUE(recorder.logic().learnerRecording());
    EXPECT_TRUE(recorder.capture().deviceOpen);
    EXPECT_EQ(started, 1);

    // Half a second of the room, one second of voice, then silence until the recorder stops by
    // itself.
    stream.push(bytes(std::vector<qint16>(44100 / 2, 0)));
    stream.push(bytes(makeTone(220, 12000, 44100)));
    stream.push(bytes(std::vector<qint16>(44100 * 3, 0)));
    // pumpUntil runs the event loop until the recorder has stopped by itself; the assertion fails
    // if it never stops.
    ASSERT_TRUE(pumpUntil([&] { return !recorder.logic().recording(); }));
    std::vector<qint16> written;
    readLearnerWave(recorder.learnerFile(), true, written);
    // The room, the voice and a little more than the 800 ms of trailing silence (the 100 ms mean
    // needs a few frames to fall below the threshold), not the whole three seconds.
    EXPECT_GT(written.size(), size_t(44100 * 23 / 10));
    EXPECT_LT(written.size(), size_t(44100 * 26 / 10));
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(recorder.logic().refusal(), RecordingProblem::None);
    EXPECT_TRUE(recorder.lblRecordingHint->isHidden());
}

// ---- screenshots -----------------------------------------------------------------------------

void save(QWidget& widget, const QString& name) {
    QDir().mkpath(QStringLiteral(VARNOLT_SCREENSHOT_DIR));
    // Pending layout and paint events are handled first, so the grab shows the settled window.
    QApplication::processEvents();
    const QString file = QStringLiteral(VARNOLT_SCREENSHOT_DIR "/") + name;
    EXPECT_TRUE(widget.grab().save(file)) << qPrintable(file);
}

TEST_F(RecorderItems, ScreenshotsOfAFilledResultView) {
    QWidget window;
    window.setWindowTitle(QStringLiteral("Varnolt"));
    window.resize(960, 720);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, skinColour(programLook().skin, SkinColour::Background));
    window.setPalette(palette);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* scores = new ScoreSummary(m_program.services(), &window);
    scores->setFixedHeight(70);
    layout->addWidget(scores);
    auto* recorder = new VoiceRecorderWidget(m_program.services(&m_lumeriser), &window);
    recorder->setFixedHeight(230);
    layout->addWidget(recorder);
    auto* stack = new QStackedWidget(&window);
    layout->addWidget(stack, 1);
    // The tabs point at the client's result, which is filled only later, so they draw whatever the
    // client holds when they are shown.
    auto* pronunciation = new PronunciationTab(m_program.services(&m_lumeriser), &m_lumeriser.result, stack);
    auto* pitch = new PitchTab(m_program.services(), &m_lumeriser.result, stack);
    auto* timing = new TimingTab(m_program.services(), &m_lumeriser.result, stack);
    auto* loudness = new LoudnessTab(m_program.services(), &m_lumeriser.result, stack);
    for (QWidget* w : {static_cast<QWidget*>(pronunciation), static_cast<QWidget*>(pitch),
                       static_cast<QWidget*>(timing), static_cast<QWidget*>(loudness)})
        stack->addWidget(w);
    window.show();
    QApplication::processEvents();

    // Copied in after every frame is built; showAnalysedResults then reads it through the client.
    m_lumeriser.result = m_result;
    recorder->showAnalysedResults();
    scores->showScores(m_result.overall, m_result.pronunciation, m_result.loudness, m_result.timing,
                       m_result.pitch);
    EXPECT_EQ(recorder->selectedWord(), 1);  // "sit", the worst word
    ASSERT_EQ(recorder->learnerCharts().size(), 3);
    EXPECT_TRUE(recorder->learnerCharts()[1]->marked());

    const int word = recorder->selectedWord();
    pronunciation->showWord(word);
    phonemeRows(*pronunciation)[1]->choosePart(PhonemeScoreEntry::PartLearnerPhoneme);
    runAnimation(*pronunciation->mouthDiagram);
    pitch->showWord(2);
    timing->showWord(2);
    loudness->showWord(2);
    const char* names[] = {"pronunciation", "pitch", "timing", "loudness"};
    for (int tab = 1; tab <= 4; ++tab) {
        // Tab n uses display mode n and stack page n − 1, so the timing screenshot shows the
        // waveform with the red border from mode 3.
        recorder->setDisplayMode(tab);
        stack->setCurrentIndex(tab - 1);
        save(window, QStringLiteral("feedback_%1.png").arg(QLatin1String(names[tab - 1])));
    }

    // Opens the large form on the learner's vowel of the selected word, syllable 0, phoneme 1, and
    // lets its diagram finish animating before the grab.
    LargeMouthDialog large(m_program.services(&m_lumeriser), &m_lumeriser.result, word, 0, 1, false);
    large.show();
    runAnimation(*large.mouthDiagram);
    save(large, QStringLiteral("feedback_large_mouth.png"));
}

}  // namespace

}  // namespace varnolt
