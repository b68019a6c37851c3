/*
 * Runs the role-play conversation as a small state machine over m_lines, indexed by m_current and
 * gated by m_running. start resets every line and calls nextLine, which advances the index and
 * calls playLine. A teacher line plays its sound and queues the next line. A learner line is
 * recorded through recordLine and comes back from the unseen recorder's callbacks as lineAnalysed
 * or lineFailed. A low or failed try goes to sorry, which either asks again through tmrSorry
 * (replaying the same line) or, after the last try, gives the line its fixed score and moves on.
 * Past the last line the reward shows and saveConversation stores the learner's lines; stop clears
 * m_running, which turns any pending timer or callback into a no-op.
 */
#include "screens/games/RolePlayScreen.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "analysis/AnalysisClient.h"
#include "analysis/AnalysisResult.h"
#include "audio/SoundPlayer.h"
#include "config/LanguageTexts.h"
#include "config/MessagePresenter.h"
#include "config/Session.h"
#include "config/Skin.h"
#include "data/ContentRepository.h"
#include "data/ProgressRepository.h"
#include "screens/feedback/VoiceRecorder.h"
#include "screens/feedback/VoiceRecorderWidget.h"
#include "screens/lessons/LessonTexts.h"
#include "screens/lessons/RewardPanel.h"
#include "screens/practice/PracticeScoreUploader.h"
#include "widgets/GradientPanel.h"
#include "widgets/ItemList.h"
#include "widgets/PictureButton.h"
#include "widgets/SkinPictures.h"

namespace varnolt {

namespace {

// A speech bubble: wrapped, centred 13-point text in a framed label at least 90 pixels high,
// filled so that lightBubble can recolour it.
QLabel* bubble(const QFont& standard, QWidget* parent, const QString& name) {
    QLabel* label = makeLabel(standard, parent, name, QString());
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumHeight(90);
    QFont f = label->font();
    f.setPointSize(13);
    label->setFont(f);
    label->setFrameShape(QFrame::StyledPanel);
    label->setAutoFillBackground(true);
    return label;
}

// Sets the bubble's text and marks whose turn it is: the highlight colour when on, the speech
// panel's control colour when off.
void lightBubble(const PracticeServices& services, QLabel* bubble, bool on, const QString& text) {
    bubble->setText(text);
    paintBackground(bubble, services.colour(on ? SkinColour::Highlight : SkinColour::Control));
}

}  // namespace

RolePlayScreen::RolePlayScreen(const PracticeServices& services, QWidget* parent,
                               std::unique_ptr<AudioCapture> capture)
    : QFrame(parent), m_services(services) {
    setObjectName(QStringLiteral("fmeThemeRolePlay"));
    paintBackground(this, m_services.colour(SkinColour::Background));

    m_background = new GradientPanel(this);
    m_background->setColor1(m_services.colour(SkinColour::Background));
    m_background->setColor2(m_services.colour(SkinColour::AltBackground));
    m_background->setHorizontal(false);

    auto* step1 = new QWidget(m_background);
    lineList = new ItemList(m_services.style(), step1);
    lineList->setObjectName(QStringLiteral("fmeItemListLines"));
    lineList->setAccessibleName(text("ROLE_PLAY", "Role play"));
    auto* step1Layout = new QVBoxLayout(step1);
    step1Layout->setContentsMargins(0, 0, 0, 0);
    step1Layout->addWidget(stepLabel(m_services.standardFont(), step1, QStringLiteral("lblStep1"),
                                     text("ROLEPLAY_STEP1", "Step 1: Read the conversation")));
    step1Layout->addWidget(lineList, 1);

    QWidget* step2 = makePanel(m_background, QStringLiteral("pnlSpeech"),
                               m_services.colour(SkinColour::Control));
    auto* step2Layout = new QVBoxLayout(step2);
    step2Layout->setContentsMargins(12, 8, 12, 8);
    step2Layout->addWidget(
        stepLabel(m_services.standardFont(), step2, QStringLiteral("lblStep2"),
                  text("ROLEPLAY_STEP2", "Step 2: Press start and say your lines")));
    step2Layout->addWidget(makeLabel(m_services.standardFont(), step2, QStringLiteral("lblTeacher"),
                                     text("TEACHER", "Teacher")));
    lblTeacherBubble = bubble(m_services.standardFont(), step2, QStringLiteral("lblTeacherBubble"));
    step2Layout->addWidget(lblTeacherBubble, 1);
    step2Layout->addWidget(makeLabel(m_services.standardFont(), step2, QStringLiteral("lblStudent"),
                                     text("STUDENT", "Student")));
    lblLearnerBubble = bubble(m_services.standardFont(), step2, QStringLiteral("lblLearnerBubble"));
    step2Layout->addWidget(lblLearnerBubble, 1);
    auto* buttons = new QHBoxLayout();
    imgStart = new PictureButton(step2);
    imgStart->setObjectName(QStringLiteral("imgStart"));
    imgStart->setToolTip(text("START", "Start"));
    imgStart->setAccessibleName(imgStart->toolTip());
    imgRecord = new PictureButton(step2);
    imgRecord->setObjectName(QStringLiteral("imgRecord"));
    imgRecord->setSkinImages(m_services.skin, QStringLiteral("BTN_RECORD_ENABLED"), QString());
    imgRecord->setEnabled(false);
    imgRecord->setAccessibleName(text("RECORD", "Record"));
    buttons->addWidget(imgStart);
    buttons->addStretch(1);
    buttons->addWidget(imgRecord);
    step2Layout->addLayout(buttons);

    // The recorder does its work unseen: it is never shown, so it plays no teacher recording.
    m_recorder = new VoiceRecorderWidget(m_services, this, std::move(capture));
    m_recorder->setObjectName(QStringLiteral("fmeVoiceRecorder"));
    m_recorder->hide();
    m_recorder->setQuietFailures(true);
    // Uses the analysis client's current result; with no client, a default Scores is passed on and
    // the try is judged on those values.
    m_recorder->onResultsReady = [this](VoiceRecorderWidget*) {
        const AnalysisResult* r = m_services.analysisClient ? &m_services.analysisClient->result
                                                            : nullptr;
        Scores s;
        if (r) s = {r->overall, r->pronunciation, r->pitch, r->timing, r->loudness};
        lineAnalysed(s);
    };
    m_recorder->onRecordingFailed = [this](VoiceRecorderWidget*) { lineFailed(); };
    recordLine = [this](const ThemeItem& item) {
        m_recorder->showItem(item);
        // The learner reads his line: there is no teacher recording to hear first.
        m_recorder->logic().teacherHeard();
        // Presses Record after marking the teacher as heard. The returned state tells playLine
        // whether the learner is now being recorded, which decides between flashing and
        // lineFailed.
        m_recorder->imgHoverRecordClick();
        return m_recorder->logic().learnerRecording();
    };

    auto* steps = new QHBoxLayout(m_background);
    steps->setContentsMargins(12, 12, 12, 12);
    steps->setSpacing(12);
    // The conversation list takes 3 parts of the width and the speech panel 2.
    steps->addWidget(step1, 3);
    steps->addWidget(step2, 2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_background);

    reward = new RewardPanel(m_services.soundPlayer, this);
    reward->loadFolder(m_services.skin.skinString(QStringLiteral("SUCCESS_DIR"), QString()));

    tmrSorry.setSingleShot(true);
    tmrSorry.setInterval(kSorryMs);
    // After the sorry message the timer calls playLine with m_current unchanged, so the same
    // learner line is recorded again.
    connect(&tmrSorry, &QTimer::timeout, this, &RolePlayScreen::playLine);
    tmrButtonFlash.setInterval(kFlashMs);
    // While the learner is recorded, the Record picture alternates between its disabled and
    // enabled images every 250 ms; the button itself stays disabled and only serves as a sign.
    connect(&tmrButtonFlash, &QTimer::timeout, this, [this] {
        m_flashOn = !m_flashOn;
        imgRecord->setSkinImages(
            m_services.skin,
            QString::fromLatin1(m_flashOn ? "BTN_RECORD_DISABLED" : "BTN_RECORD_ENABLED"),
            QString());
    });
    imgStart->onClick = [this](PictureButton*) { start(); };
}

RolePlayScreen::~RolePlayScreen() {
    tmrSorry.stop();
    tmrButtonFlash.stop();
    // The recorder is a child widget and is destroyed after this body runs; clearing its callbacks
    // keeps a late result from calling into this half-destroyed screen.
    m_recorder->onResultsReady = nullptr;
    m_recorder->onRecordingFailed = nullptr;
}

QString RolePlayScreen::text(const char* key, const char* defaultText) const {
    return lessonText(m_services.texts, key, defaultText);
}

void RolePlayScreen::stop() {
    // With m_running false, nextLine, playLine, lineAnalysed and lineFailed return at once, so a
    // queued nextLine or a late analysis result does nothing.
    m_running = false;
    tmrSorry.stop();
    stopFlashing();
    m_recorder->freeze();
    m_services.soundPlayer.stopTeacher();
}

void RolePlayScreen::stopFlashing() {
    tmrButtonFlash.stop();
    m_flashOn = false;
    // Puts back the steady picture, which the flash timer may have left on the disabled image.
    imgRecord->setSkinImages(m_services.skin, QStringLiteral("BTN_RECORD_ENABLED"), QString());
}

void RolePlayScreen::showThemeRolePlay(int themeId) {
    m_themeId = themeId;
    // Stopping first keeps the previous conversation from playing or recording into the new lines.
    stop();
    lineList->clear();
    lblTeacherBubble->clear();
    lblLearnerBubble->clear();
    m_lines.clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ContentRepository& db = m_services.content;
    // The session's gender, passed as 1 or 0, picks which version of the conversation is listed.
    for (int id : db.listRolePlayItemIds(themeId, m_services.session.currentMale ? 1 : 0).rows) {
        // Non-positive ids are skipped and items that fail to load (negative id) are dropped. The
        // list's ids are therefore positions in m_lines, which selectById and setRolePlayScore
        // rely on.
        if (id <= 0) continue;
        RolePlayLine line;
        line.item = db.loadThemeItem(id);
        if (line.item.id >= 0) m_lines.append(line);
    }
    for (int i = 0; i < m_lines.size(); ++i) {
        const bool teacher = m_lines.at(i).teacher();
        lineList->addRolePlayItem(i, teacher ? text("TEACHER", "Teacher") : text("STUDENT", "Student"),
                                  teacher, m_lines.at(i).item.name);
    }
    m_current = -1;
    imgStart->setSkinImages(m_services.skin, QStringLiteral("BTN_PLAY_ENABLED"),
                            QStringLiteral("BTN_PLAY_HOVER"));
    // Start is offered only when the theme has at least one line.
    imgStart->setEnabled(!m_lines.isEmpty());
    QApplication::restoreOverrideCursor();
}

void RolePlayScreen::start() {
    // -1, so that nextLine's increment lands on the first line.
    m_current = -1;
    for (int i = 0; i < m_lines.size(); ++i) {
        m_lines[i].scores = Scores();
        m_lines[i].tries = 0;
        // Zeroes every row's shown score, so a restart shows nothing from the previous run.
        lineList->setRolePlayScore(i, 0);
    }
    m_running = true;
    nextLine();
}

void RolePlayScreen::nextLine() {
    if (!m_running) return;
    // m_current grows only here, one line per call; retries go through playLine instead.
    ++m_current;
    lineList->clearSelection();
    stopFlashing();
    // Past the last line, every learner line holds either its passing scores or the after-tries
    // scores, since only those paths call nextLine.
    if (m_current >= m_lines.size()) {
        m_running = false;
        lightBubble(m_services, lblTeacherBubble, false, QString());
        lightBubble(m_services, lblLearnerBubble, false, QString());
        reward->showReward();
        saveConversation();
        imgStart->setSkinImages(m_services.skin, QStringLiteral("BTN_PLAY_ENABLED"),
                                QStringLiteral("BTN_PLAY_HOVER"));
        imgStart->setEnabled(true);
        return;
    }
    // Start stays disabled while running, so it cannot restart the conversation halfway.
    imgStart->setSkinImages(m_services.skin, QStringLiteral("BTN_PLAY_DISABLED"), QString());
    imgStart->setEnabled(false);
    playLine();
}

void RolePlayScreen::playLine() {
    if (!m_running || m_current < 0 || m_current >= m_lines.size()) return;
    stopFlashing();
    // The row ids are the indexes given in showThemeRolePlay, so m_current selects the line's row.
    lineList->selectById(m_current);
    const RolePlayLine& line = m_lines.at(m_current);
    if (!line.teacher()) {
        lightBubble(m_services, lblLearnerBubble, true, line.item.name);
        lightBubble(m_services, lblTeacherBubble, false, QString());
        // A recording that cannot start counts as a failed try, like a failed analysis.
        if (recordLine(line.item))
            tmrButtonFlash.start();
        else
            lineFailed();
        return;
    }
    lightBubble(m_services, lblTeacherBubble, true, line.item.name);
    lightBubble(m_services, lblLearnerBubble, false, QString());
    // Lets the highlighted teacher bubble and the list selection paint before the teacher's sound
    // starts.
    QApplication::processEvents();
    m_services.soundPlayer.playTeacher(line.item.fileName, 0, true, -1);
    // From the event loop, so a long conversation of teacher lines does not nest.
    QTimer::singleShot(0, this, &RolePlayScreen::nextLine);
}

void RolePlayScreen::lineAnalysed(const Scores& scores) {
    if (!m_running || m_current < 0 || m_current >= m_lines.size()) return;
    stopFlashing();
    RolePlayLine& line = m_lines[m_current];
    ++line.tries;
    // Each try's score is shown on the row even when it fails; after the last try, sorry
    // overwrites it.
    lineList->setRolePlayScore(m_current, scores.overall);
    // Example: an overall of 49 goes to sorry; 50 passes, its scores are kept and the conversation
    // moves on.
    if (scores.overall < kPassScore) {
        sorry();
        return;
    }
    line.scores = scores;
    nextLine();
}

void RolePlayScreen::lineFailed() {
    if (!m_running || m_current < 0 || m_current >= m_lines.size()) return;
    stopFlashing();
    // A failed recording counts toward the tries like a low score, but leaves the row's shown
    // score as it was.
    ++m_lines[m_current].tries;
    sorry();
}

void RolePlayScreen::sorry() {
    RolePlayLine& line = m_lines[m_current];
    // Example: the first and second failures (tries 1 and 2) ask again; the third (tries 3) sets
    // every score to 30 and goes on to the next line.
    if (line.tries >= kTries) {
        line.scores = {kScoreAfterTries, kScoreAfterTries, kScoreAfterTries, kScoreAfterTries,
                       kScoreAfterTries};
        lineList->setRolePlayScore(m_current, kScoreAfterTries);
        nextLine();
        return;
    }
    lightBubble(m_services, lblTeacherBubble, true,
                text("RP_SORRY", "Sorry, I did not understand you. What did you say?"));
    // Paints the sorry message now, because tmrSorry waits 2 seconds before the line is recorded
    // again.
    QApplication::processEvents();
    tmrSorry.start();
}

void RolePlayScreen::saveConversation() {
    // The theme supplies the name and level that are stored and uploaded with each score.
    const Theme theme = m_services.content.loadTheme(m_themeId);
    bool saved = true;
    for (const RolePlayLine& line : m_lines) {
        if (line.teacher()) continue;
        // Teacher lines are skipped; each learner line is saved for the current user, and only a
        // saved line is uploaded.
        if (!m_services.progress.saveThemeItemScore(m_services.session.currentUserId, m_themeId,
                                                    line.item.id, line.item.itemType, theme.name,
                                                    line.item.name, line.scores)) {
            // A failed save does not stop the remaining lines; one warning after the loop covers
            // them all.
            saved = false;
            continue;
        }
        m_services.scoreUploader.uploadThemeScore(theme.name, line.item.name, line.scores,
                                                  theme.level, line.item.itemType);
    }
    if (!saved)
        m_services.messages.showWarning(
            text("PRACTICE_SCORE_NOT_SAVED",
                 "Your score could not be saved. It is shown, but it will not appear in your "
                 "progress."));
}

}  // namespace varnolt
