/*
 * Builds the recorder frame of the practice screens around a VoiceRecorder that holds every
 * recording decision. The frame owns the capture device, forwards its start, buffer and stop
 * reports to the recorder, and fills the recorder's hooks with the analysis client, the sound
 * player, the score uploader and its own warning and hint displays. Items arrive through loadItem
 * or showItem, which choose analysis mode from a .spt file beside the teacher recording and play
 * the teacher when the frame is visible. Record unlocks when that playing ends or fails. After an
 * analysis both rows get one word chart per word. Clicking a chart plays that word while a 10 ms
 * timer moves a green marker over the row being played. Every change of the recorder's state comes
 * back through updateRecordButton.
 */
#include "screens/feedback/VoiceRecorderWidget.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QProgressBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "analysis/AnalysisClient.h"
#include "audio/AudioCapture.h"
#include "audio/InputDeviceChoice.h"
#include "audio/SampleFiles.h"
#include "audio/SoundPlayer.h"
#include "config/AppConfig.h"
#include "config/LanguageTexts.h"
#include "config/MessagePresenter.h"
#include "data/ContentRepository.h"
#include "data/Logs.h"
#include "screens/feedback/FeedbackRules.h"
#include "screens/feedback/PracticeServices.h"
#include "screens/feedback/WordChartPanel.h"
#include "screens/practice/PracticeScoreUploader.h"
#include "widgets/PictureButton.h"
#include "widgets/SkinPictures.h"

namespace varnolt {

namespace {
// A black panel with a 1-pixel margin: the black shows as the row's border around its controls and
// items panel.
QWidget* rowBorder(QWidget* parent, const QString& name) {
    QWidget* border = makePanel(parent, name, Qt::black);
    auto* layout = new QHBoxLayout(border);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    return border;
}

// Centred, wrapping text for a row's items panel. Callers size it to the panel.
QLabel* rowText(const QFont& font, QWidget* parent, const QString& name) {
    QLabel* label = makeLabel(font, parent, name, QString());
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}
}  // namespace

// A capture passed in (as a test may do) is used as it is. Without one the frame builds its own
// from the sound check's chosen input, and m_followsChosenInput makes it follow later changes of
// that choice at each recording.
VoiceRecorderWidget::VoiceRecorderWidget(const PracticeServices& services, QWidget* parent,
                                         std::unique_ptr<AudioCapture> given)
    : QFrame(parent),
      m_services(services),
      m_followsChosenInput(!given),
      m_capture(given ? std::move(given)
                      : captureFromInput(chosenInputDevice(m_services.config))) {
    setObjectName(QStringLiteral("fmeVoiceRecorder"));
    // A failed reset of the capture device is only shown to the learner as a warning.
    connect(m_capture.get(), &AudioCapture::deviceResetFailed, this,
            [this](const QString& error) { m_services.messages.showWarning(error); });
    const QColor control = m_services.colour(SkinColour::Control);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    pnlAll = new QWidget(this);
    pnlAll->setObjectName(QStringLiteral("pnlAll"));
    outer->addWidget(pnlAll);
    auto* allLayout = new QVBoxLayout(pnlAll);
    allLayout->setContentsMargins(0, 0, 0, 0);
    pnlBorder = new QWidget(pnlAll);
    pnlBorder->setObjectName(QStringLiteral("pnlBorder"));
    allLayout->addWidget(pnlBorder);
    auto* rows = new QVBoxLayout(pnlBorder);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    // The teacher row.
    pnlTeacherBorder = rowBorder(pnlBorder, QStringLiteral("pnlTeacherBorder"));
    pnlTeacherControls = makePanel(pnlTeacherBorder, QStringLiteral("pnlTeacherControls"), control);
    // Both rows' controls are 60 pixels wide, so the teacher and learner items panels start at the
    // same x. moveMarker relies on this when it places the marker by the teacher panel for either
    // row.
    pnlTeacherControls->setFixedWidth(60);
    auto* tc = new QVBoxLayout(pnlTeacherControls);
    tc->setContentsMargins(2, 4, 2, 4);
    lblTeacher = makeLabel(m_services.standardFont(), pnlTeacherControls,
                           QStringLiteral("lblTeacher"), m_services.text("TEACHER", "Teacher"));
    lblTeacher->setAlignment(Qt::AlignCenter);
    imgHoverPlayTeacher = new PictureButton(pnlTeacherControls);
    imgHoverPlayTeacher->setObjectName(QStringLiteral("imgHoverPlayTeacher"));
    tc->addWidget(lblTeacher);
    tc->addWidget(imgHoverPlayTeacher, 1);
    pnlTeacherItems = makePanel(pnlTeacherBorder, QStringLiteral("pnlTeacherItems"), control);
    auto* ti = new QVBoxLayout(pnlTeacherItems);
    ti->setContentsMargins(3, 3, 3, 3);
    pnlTeacherSizable = new QWidget(pnlTeacherItems);
    pnlTeacherSizable->setObjectName(QStringLiteral("pnlTeacherSizable"));
    ti->addWidget(pnlTeacherSizable);
    lblTeacherText =
        rowText(m_services.standardFont(), pnlTeacherSizable, QStringLiteral("lblTeacherText"));
    pnlTeacherBorder->layout()->addWidget(pnlTeacherControls);
    pnlTeacherBorder->layout()->addWidget(pnlTeacherItems);
    rows->addWidget(pnlTeacherBorder, 1);

    pnlSpacer = makePanel(pnlBorder, QStringLiteral("pnlSpacer"), Qt::black);
    pnlSpacer->setFixedHeight(1);
    rows->addWidget(pnlSpacer);

    // The learner row.
    pnlLearnerBorder = rowBorder(pnlBorder, QStringLiteral("pnlStudentBorder"));
    pnlLearnerControls = makePanel(pnlLearnerBorder, QStringLiteral("pnlStudentControls"), control);
    pnlLearnerControls->setFixedWidth(60);
    auto* sc = new QVBoxLayout(pnlLearnerControls);
    sc->setContentsMargins(2, 4, 2, 4);
    lblLearner = makeLabel(m_services.standardFont(), pnlLearnerControls,
                           QStringLiteral("lblStudent"), m_services.text("STUDENT", "Student"));
    lblLearner->setAlignment(Qt::AlignCenter);
    sc->addWidget(lblLearner);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    imgHoverPlayLearner = new PictureButton(pnlLearnerControls);
    imgHoverPlayLearner->setObjectName(QStringLiteral("imgHoverPlayStudent"));
    imgHoverRecord = new PictureButton(pnlLearnerControls);
    imgHoverRecord->setObjectName(QStringLiteral("imgHoverRecord"));
    // The play button takes half the controls' width, Record the rest.
    buttons->addWidget(imgHoverPlayLearner, 1);
    buttons->addWidget(imgHoverRecord, 1);
    sc->addLayout(buttons, 1);
    // What the microphone hears while recording: the loudest 10 ms of each buffer, from -70 dBFS
    // (empty) to full scale, so that an ordinary room shows as a sliver and a voice fills it.
    barInputLevel = new QProgressBar(pnlLearnerControls);
    barInputLevel->setObjectName(QStringLiteral("barInputLevel"));
    // The bar counts from -70 dBFS as 0 up to 0 dBFS as 70. onInputLevel shifts each reading by 70
    // and clamps it into this range.
    barInputLevel->setRange(0, 70);
    barInputLevel->setValue(0);
    barInputLevel->setTextVisible(false);
    barInputLevel->setFixedHeight(8);
    barInputLevel->setToolTip(m_services.text("INPUT_LEVEL", "What the microphone hears"));
    sc->addWidget(barInputLevel);
    pnlLearnerItems = makePanel(pnlLearnerBorder, QStringLiteral("pnlStudentItems"), control);
    auto* si = new QVBoxLayout(pnlLearnerItems);
    si->setContentsMargins(3, 3, 3, 3);
    pnlLearnerSizable = new QWidget(pnlLearnerItems);
    pnlLearnerSizable->setObjectName(QStringLiteral("pnlStudentSizable"));
    si->addWidget(pnlLearnerSizable);
    lblLearnerText =
        rowText(m_services.standardFont(), pnlLearnerSizable, QStringLiteral("lblStudentText"));
    // The reason, recording-state and hint labels lie over the learner's items panel. eventFilter
    // sizes them to it, and all three start hidden.
    lblRecordReason =
        rowText(m_services.standardFont(), pnlLearnerSizable, QStringLiteral("lblRecordReason"));
    QPalette reason = lblRecordReason->palette();
    reason.setColor(QPalette::WindowText, QColor(150, 40, 0));
    lblRecordReason->setPalette(reason);
    lblRecordReason->hide();
    lblRecordingState =
        rowText(m_services.standardFont(), pnlLearnerSizable, QStringLiteral("lblRecordingState"));
    lblRecordingState->setText(
        m_services.text("RECORDING_NOW", "\u25CF Recording \u2013 speak now"));
    QFont stateFont = lblRecordingState->font();
    stateFont.setBold(true);
    stateFont.setPointSizeF(stateFont.pointSizeF() * 1.4);
    lblRecordingState->setFont(stateFont);
    QPalette state = lblRecordingState->palette();
    state.setColor(QPalette::WindowText, QColor(200, 0, 0));
    lblRecordingState->setPalette(state);
    lblRecordingState->hide();
    lblRecordingHint =
        rowText(m_services.standardFont(), pnlLearnerSizable, QStringLiteral("lblRecordingHint"));
    lblRecordingHint->setPalette(reason);
    lblRecordingHint->hide();
    pnlLearnerBorder->layout()->addWidget(pnlLearnerControls);
    pnlLearnerBorder->layout()->addWidget(pnlLearnerItems);
    rows->addWidget(pnlLearnerBorder, 1);

    QWidget* spacer2 = makePanel(pnlBorder, QStringLiteral("pnlSpacer2"), Qt::black);
    spacer2->setFixedHeight(1);
    rows->addWidget(spacer2);

    // A 2-pixel green strip on pnlAll that can lie over either row. The play methods set its top
    // and height for the row being played, and moveMarker sets its x.
    pnlVoiceMarker = makePanel(pnlAll, QStringLiteral("pnlVoiceMarker"), QColor(0, 255, 0));
    pnlVoiceMarker->setGeometry(0, 0, 2, 41);
    pnlVoiceMarker->hide();

    // Resizes of the two items panels reach eventFilter, which lays out their charts and overlay
    // labels again.
    pnlTeacherSizable->installEventFilter(this);
    pnlLearnerSizable->installEventFilter(this);

    // tmr blinks Record every 250 ms while recording. tmrVoiceMarker follows the player every 10
    // ms. tmrReactivateRecord gives the 100 ms pause after an analysis, and tmrModels polls the
    // model state every 250 ms while the models load.
    tmr = new QTimer(this);
    tmr->setInterval(250);
    tmrVoiceMarker = new QTimer(this);
    tmrVoiceMarker->setInterval(10);
    tmrReactivateRecord = new QTimer(this);
    tmrReactivateRecord->setInterval(100);
    tmrModels = new QTimer(this);
    tmrModels->setInterval(250);
    connect(tmr, &QTimer::timeout, this, &VoiceRecorderWidget::tmrTimer);
    connect(tmrVoiceMarker, &QTimer::timeout, this, &VoiceRecorderWidget::tmrVoiceMarkerTimer);
    connect(tmrReactivateRecord, &QTimer::timeout, this,
            &VoiceRecorderWidget::tmrReactivateRecordTimer);
    connect(tmrModels, &QTimer::timeout, this, [this] { updateRecordButton(); });

    // The keyboard: Tab goes from the teacher's play button to Record, then to the learner's play
    // button; the three also have shortcuts that work wherever the focus is in the window (Record
    // is on Ctrl+R, the teacher on Ctrl+T, the learner's own voice on Ctrl+Y).
    setTabOrder(imgHoverPlayTeacher, imgHoverRecord);
    setTabOrder(imgHoverRecord, imgHoverPlayLearner);
    const struct {
        QKeySequence keys;
        const char* name;
        PictureButton* button;
    } shortcuts[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_T), "keyPlayTeacher", imgHoverPlayTeacher},
        {QKeySequence(Qt::CTRL | Qt::Key_R), "keyRecord", imgHoverRecord},
        {QKeySequence(Qt::CTRL | Qt::Key_Y), "keyPlayStudent", imgHoverPlayLearner},
    };
    // The shortcuts belong to this frame, so with Qt's default window context they fire wherever
    // the focus is in its window.
    for (const auto& s : shortcuts) {
        auto* shortcut = new QShortcut(s.keys, this);
        shortcut->setObjectName(QLatin1String(s.name));
        PictureButton* button = s.button;
        connect(shortcut, &QShortcut::activated, button, [button] { button->click(); });
    }
    imgHoverPlayTeacher->onClick = [this](PictureButton*) { imgHoverPlayTeacherClick(); };
    imgHoverPlayLearner->onClick = [this](PictureButton*) { imgHoverPlayLearnerClick(); };
    imgHoverRecord->onClick = [this](PictureButton*) { imgHoverRecordClick(); };

    // The capture component.
    m_capture->onBufferFilled = [this](const qint16* samples, int& bytes) {
        return m_logic.bufferFilled(samples, bytes);
    };
    m_capture->onStart = [this](AudioCaptureBase*) { m_logic.captureStarted(); };
    // captureStopped may have run the whole analysis synchronously. When it leaves the recorder
    // analysing, the blinking stops, both play buttons turn on, and Record waits 100 ms for
    // tmrReactivateRecord to free it.
    m_capture->onStop = [this](AudioCaptureBase*) {
        m_logic.captureStopped();
        if (m_logic.analysing()) {
            tmr->stop();
            setPlayButtons(2);
            tmrReactivateRecord->start();
        }
        updateRecordButton();
    };

    // The logic's hooks.
    m_logic.learnerFile = m_services.config.testWavePath();
    m_logic.speakPoint = m_services.config.speakPoint;
    m_logic.silenceVal = m_services.config.silenceVal;
    // The input is chosen again before every start, so a microphone picked in the sound check
    // meanwhile is used.
    m_logic.startCapture = [this] {
        useChosenInput();
        return m_capture->start();
    };
    m_logic.stopCapture = [this] { m_capture->stopAtOnce(); };
    // Without an analysis client the models count as failed, which blocks Record in analysis mode.
    m_logic.modelState = [this] {
        AnalysisClient* l = analysisClient();
        return l ? l->modelState() : ModelState::Failed;
    };
    // The samples become the result's learner samples and go to the client as one real-time block,
    // initialised with 44100 and the sample count. They are then analysed against the item key of
    // the teacher file. When the analysis fails, the engine's own error is preferred over the
    // status text if it has one.
    m_logic.analyse = [this](const QList<int16_t>& samples, QString& error) {
        AnalysisClient* l = analysisClient();
        if (!l) {
            error = QStringLiteral("no analyser");
            return false;
        }
        l->result.userSamples = samples;
        l->initRealTime(44100, int(samples.size()));
        l->addRealTimeSamples(samples.constData(), int(samples.size()));
        l->collectRecording();
        const bool india = m_services.config.edition == Edition::PellucanIndia;
        QString status;
        const bool ok = l->analyse(VoiceRecorder::itemKey(m_teacherFile, india), status, m_item);
        if (!ok) error = l->lastEngineError().isEmpty() ? status : l->lastEngineError();
        return ok;
    };
    m_logic.closeLearnerPlayer = [this] {
        if (SoundPlayer* s = sound()) s->closeLearner();
    };
    m_logic.onFailure = [this](const RecordingFailure& f) { failed(f); };
    m_logic.reportToServer = [this](const RecordingFailure& f) {
        m_services.scoreUploader.reportRecordingFailure(f.themeName, f.itemName, f.minLevel,
                                                        f.maxLevel, f.recordedMs, f.message);
    };
    m_logic.onRefused = [this](RecordingProblem problem) { refused(problem); };
    m_logic.onInputLevel = [this](double dbfs) {
        // Example: a buffer whose loudest 10 ms is -25 dBFS shows 45 of 70. Anything at or below
        // -70 dBFS shows empty, and anything over 0 shows full.
        barInputLevel->setValue(std::clamp(int(dbfs) + 70, 0, 70));
    };
    m_logic.trace = [this](const QString& line) { trace(line); };
    // A new recording hides the last refusal hint, tells the owner, starts the blinking and clears
    // the learner's charts while the teacher's stay.
    m_logic.onRecordingStarted = [this] {
        lblRecordingHint->hide();
        if (onRecordingStarted) onRecordingStarted(this);
        tmr->start();
        clearResults(true);
    };
    // With word charts on, the trimmed utterance the recorder read back replaces the raw samples
    // as the learner's samples before the charts are drawn. The owner is told either way.
    m_logic.onAnalysed = [this] {
        if (m_showWordCharts) {
            if (AnalysisClient* l = analysisClient()) {
                const std::vector<qint16>& u = m_logic.utterance();
                l->result.userSamples = QList<int16_t>(u.begin(), u.end());
            }
            showAnalysedResults();
        }
        if (onResultsReady) onResultsReady(this);
    };
    m_logic.onStateChanged = [this] { updateRecordButton(); };

    // Nothing listens before Record is pressed: every recording measures its own room.
    setPlayButtons(0);
    updateRecordButton();
}

// The timers stop and the capture's callbacks are cleared before the members are destroyed, so no
// late device report or tick reaches the frame.
VoiceRecorderWidget::~VoiceRecorderWidget() {
    tmrReactivateRecord->stop();
    tmrVoiceMarker->stop();
    tmr->stop();
    tmrModels->stop();
    m_capture->onStart = nullptr;
    m_capture->onStop = nullptr;
    m_capture->onBufferFilled = nullptr;
}

AnalysisClient* VoiceRecorderWidget::analysisClient() const {
    return m_services.analysisClient;
}
SoundPlayer* VoiceRecorderWidget::sound() const {
    return &m_services.soundPlayer;
}

// Only a SystemWaveInputDevice in a frame that built its own capture follows the chosen input. Any
// other capture is left as it is.
void VoiceRecorderWidget::useChosenInput() {
    if (!m_followsChosenInput) return;
    auto* device = qobject_cast<SystemWaveInputDevice*>(m_capture->device());
    if (!device) return;
    // Read at every recording: the sound check may have chosen another microphone meanwhile.
    QByteArray id = chosenInputDevice(m_services.config);
    // A chosen device that is not present is treated like no choice: its id is cleared before
    // setDeviceId, which the log line reports as recording from the system's default input.
    if (!id.isEmpty() && !inputDevicePresent(id)) {
        // Said once per missing device, not at every attempt.
        if (m_missingInputReported != id)
            writeErrorLog(QStringLiteral("The microphone chosen in the sound check (%1) is not "
                                         "connected; recording from the system's default input.")
                              .arg(QString::fromUtf8(id)));
        m_missingInputReported = id;
        id.clear();
    } else {
        m_missingInputReported.clear();
    }
    device->setDeviceId(id);
}

void VoiceRecorderWidget::trace(const QString& line) const {
    writeTrace(line, m_services.config.debugMode);
}

// ---- buttons ---------------------------------------------------------------------------------

void VoiceRecorderWidget::setPlayButtons(int state) {
    // States: 0 turns both play buttons off, 1 enables the teacher only, and 2 enables teacher and
    // learner. The learner's play button works only in state 2, which is set after a recording is
    // analysed.
    m_playButtonsState = state;
    const QString off = QStringLiteral("BTN_PLAY_DISABLED");
    const QString on = QStringLiteral("BTN_PLAY_ENABLED");
    const QString hover = QStringLiteral("BTN_PLAY_HOVER");
    imgHoverPlayTeacher->setSkinImages(m_services.skin, state == 0 ? off : on,
                                       state == 0 ? off : hover);
    imgHoverPlayLearner->setSkinImages(m_services.skin, state == 2 ? on : off,
                                       state == 2 ? hover : off);
    imgHoverPlayTeacher->setEnabled(state != 0);
    imgHoverPlayLearner->setEnabled(state == 2);
    // Callers that set state 2 update Record themselves.
    if (state != 2) updateRecordButton();
}

void VoiceRecorderWidget::setRecordImages(bool enabled) {
    if (enabled)
        imgHoverRecord->setSkinImages(m_services.skin, QStringLiteral("BTN_RECORD_ENABLED"),
                                      QStringLiteral("BTN_RECORD_HOVER"));
    else
        imgHoverRecord->setSkinImages(m_services.skin, QStringLiteral("BTN_RECORD_DISABLED"),
                                      QStringLiteral("BTN_RECORD_DISABLED"));
}

// Only the blocks a learner can act on or wait for get a text. NoItem, Analysing, Stopping and
// None give an empty string.
QString VoiceRecorderWidget::recordReason() const {
    switch (m_logic.recordBlock()) {
        case RecordBlock::ModelsLoading:
            return m_services.text(
                "RECORD_WAIT_MODELS",
                "Recording will be possible as soon as the speech analysis has loaded.");
        case RecordBlock::ModelsFailed:
            return m_services.text(
                "RECORD_NO_MODELS",
                "The speech analysis could not be loaded, so recording is not possible.");
        case RecordBlock::TeacherFirst:
            return m_services.text("RECORD_LISTEN_FIRST", "Listen to the teacher first.");
        default:
            return QString();
    }
}

void VoiceRecorderWidget::updateRecordButton() {
    const RecordBlock block = m_logic.recordBlock();
    const bool models = block == RecordBlock::ModelsLoading || block == RecordBlock::ModelsFailed;
    // While the models load, tmrModels polls every 250 ms so Record unlocks without any other
    // event. Any other state stops it.
    if (block == RecordBlock::ModelsLoading) {
        if (!tmrModels->isActive()) tmrModels->start();
    } else {
        tmrModels->stop();
    }
    // The reason label covers the learner's row only for the two model blocks. The teacher-first
    // reason appears in the tooltip alone.
    lblRecordReason->setText(models ? recordReason() : QString());
    lblRecordReason->setVisible(models);
    if (models) lblRecordReason->raise();
    showRecordingState();
    // During a recording the button stays clickable so a second click can stop it. tmrTimer's
    // blinking draws its pictures.
    if (m_logic.learnerRecording()) {
        imgHoverRecord->setEnabled(true);
        return;  // the blink timer draws it
    }
    const bool enabled = block == RecordBlock::None;
    imgHoverRecord->setEnabled(enabled);
    setRecordImages(enabled);
    const QString hint =
        m_logic.analysisMode()
            ? m_services.text("RECORD", "Record") + QStringLiteral(" (Ctrl+R)")
            : m_services.text("LI_RECORD_NO_ANALYSIS",
                              "Recording practice only, speech analysis available");
    const QString reason = recordReason();
    // Example: in analysis mode with the teacher not yet heard, the tooltip reads "Listen to the
    // teacher first." instead of "Record (Ctrl+R)". Blocks without a reason text keep the ordinary
    // hint.
    imgHoverRecord->setToolTip(enabled || reason.isEmpty() ? hint : reason);
}

// ---- items -----------------------------------------------------------------------------------

void VoiceRecorderWidget::loadItem(int itemId) {
    showItem(m_services.content.loadThemeItem(itemId));
}

void VoiceRecorderWidget::showItem(const ThemeItem& loaded) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    tmrVoiceMarker->stop();
    tmrReactivateRecord->stop();
    // Results are cleared before the play buttons go to state 1, because clearResults sets them to
    // 0.
    clearResults(false);
    setPlayButtons(1);
    m_item = loaded;
    m_teacherFile = m_item.fileName;
    m_teacherFile.replace(QLatin1Char('\\'), QLatin1Char('/'));
    m_logic.itemName = m_item.name;
    m_logic.themeName =
        m_item.themeId >= 0 ? m_services.content.loadTheme(m_item.themeId).name : QString();

    // The last four characters of the teacher file are replaced: "a/Hello1.wav" gives
    // "a/Hello1.spt". The item is analysed only when that file exists.
    const QString analysisFile =
        m_teacherFile.left(std::max(0, int(m_teacherFile.size()) - 4)) + QStringLiteral(".spt");
    const bool analysis = !m_teacherFile.isEmpty() && QFileInfo::exists(analysisFile);
    // itemLoaded forgets any recording and the teacher's playing, so Record is blocked until the
    // teacher has been heard for this item.
    m_logic.itemLoaded(analysis);
    lblRecordingHint->hide();
    if (analysis) {
        lblTeacherText->clear();
        lblLearnerText->clear();
        lblTeacherText->hide();
        lblLearnerText->hide();
        if (AnalysisClient* l = analysisClient()) {
            l->setTeacherItem(m_item);
            std::vector<qint16> samples;
            // The .spt samples become the result's teacher wave, and the learner samples are
            // emptied for the new item.
            readRawSamples(analysisFile, samples);
            l->result.teacherWave = QList<int16_t>(samples.begin(), samples.end());
            l->result.userSamples.clear();
        }
        showTeacherWhole();
    } else {
        const QString text =
            m_services.text("LI_NO_ANALYSIS", "Listening practice only, speech analysis available");
        lblTeacherText->setText(text);
        lblLearnerText->setText(text);
        for (QLabel* l : {lblTeacherText, lblLearnerText}) {
            // The text labels are sized to their panels here, and eventFilter keeps them sized
            // afterwards.
            l->setGeometry(l->parentWidget()->rect());
            l->show();
        }
    }
    updateRecordButton();
    QApplication::restoreOverrideCursor();
    // A hidden frame does not play the teacher, so Record stays at TeacherFirst until the teacher
    // is played by a click.
    if (isVisible()) playTeacherSection(0, -1);
}

void VoiceRecorderWidget::unloadItem() {
    tmrVoiceMarker->stop();
    tmrReactivateRecord->stop();
    m_logic.itemUnloaded();
    lblRecordingHint->hide();
    setPlayButtons(0);
    updateRecordButton();
}

void VoiceRecorderWidget::freeze() {
    m_frozen = true;
    tmrVoiceMarker->stop();
    tmr->stop();
    // After freeze, moveMarker and eventFilter do nothing, and a recording in progress is thrown
    // away without analysis.
    m_logic.discardRecording();
}

void VoiceRecorderWidget::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    // Only a hide made by the application discards a running recording. A spontaneous hide from
    // the window system, such as minimising, leaves it running.
    if (event->spontaneous() || !m_logic.learnerRecording()) return;
    m_logic.discardRecording();
    updateRecordButton();
}

void VoiceRecorderWidget::showRecordingState() {
    const bool on = m_logic.learnerRecording();
    // Acts only on a change: the state label is hidden exactly when recording was off before, so a
    // call with an unchanged state returns at once.
    if (lblRecordingState->isHidden() != on) return;
    // The learner's controls turn red as long as the microphone is his.
    QPalette controls = pnlLearnerControls->palette();
    controls.setColor(QPalette::Window,
                      on ? QColor(200, 0, 0) : m_services.colour(SkinColour::Control));
    pnlLearnerControls->setPalette(controls);
    QPalette text = lblLearner->palette();
    text.setColor(QPalette::WindowText,
                  on ? QColor(Qt::white) : lblTeacher->palette().color(QPalette::WindowText));
    lblLearner->setPalette(text);
    lblLearner->setText(on ? m_services.text("RECORDING_SHORT", "\u25CF REC")
                           : m_services.text("STUDENT", "Student"));
    // The level bar empties when recording ends, so no stale level stays on show.
    if (!on) barInputLevel->setValue(0);
    lblRecordingState->setGeometry(pnlLearnerSizable->rect());
    lblRecordingState->setVisible(on);
    if (on) lblRecordingState->raise();
}

void VoiceRecorderWidget::setShowWordCharts(bool on) {
    m_showWordCharts = on;
    m_logic.wordChartsWanted = on;
}

void VoiceRecorderWidget::clearResults(bool keepTeacher) {
    setPlayButtons(0);
    pnlVoiceMarker->hide();
    // keepTeacher is true when a recording starts, so the teacher's charts and playing remain. A
    // new item clears both rows and stops the teacher.
    if (!keepTeacher) {
        for (WordChartPanel* c : m_teacherCharts) {
            c->hide();
            c->clearChart();
        }
        if (SoundPlayer* s = sound()) s->stopTeacher();
    }
    for (WordChartPanel* c : m_learnerCharts) {
        c->hide();
        c->clearChart();
    }
    m_selectedWord = -1;
}

// ---- charts ----------------------------------------------------------------------------------

WordChartPanel* VoiceRecorderWidget::chartAt(bool teacher, int index) {
    QList<WordChartPanel*>& list = teacher ? m_teacherCharts : m_learnerCharts;
    QWidget* panel = teacher ? pnlTeacherSizable : pnlLearnerSizable;
    // Without an analysis client the charts point at this static empty result, which lives for the
    // whole program.
    static const AnalysisResult kEmpty;
    // Charts are created on demand up to index and kept for later items. Each chart's tag is its
    // index in the row, and the selected word is compared with it.
    while (list.size() <= index) {
        AnalysisClient* l = analysisClient();
        auto* chart = new WordChartPanel(m_services, l ? &l->result : &kEmpty, teacher, panel);
        // The smallest free "wrdCtrl" number in the panel.
        for (int n = 1;; ++n) {
            const QString name = QStringLiteral("wrdCtrl%1").arg(n);
            if (!panel->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly)) {
                chart->setObjectName(name);
                break;
            }
        }
        chart->tag = int(list.size());
        chart->hide();
        chart->onClick = [this](WordChartPanel* c) { wordChartClicked(c); };
        list.append(chart);
    }
    return list[index];
}

void VoiceRecorderWidget::showTeacherWhole() {
    // Chart 0 of the teacher row with word -1 shows the whole teacher recording across the panel
    // before any analysis.
    WordChartPanel* chart = chartAt(true, 0);
    for (WordChartPanel* c : m_teacherCharts) c->hide();
    chart->setGeometry(pnlTeacherSizable->rect());
    chart->showWordChart(-1, false, false, true);
    chart->show();
}

void VoiceRecorderWidget::showAnalysedResults() {
    AnalysisClient* l = analysisClient();
    if (!l) return;
    setPlayButtons(2);  // both recordings can be heard now
    layoutRow(true);
    layoutRow(false);
    const int worst = worstWord(l->result);
    // The worst word is selected and highlighted. With no worst word (worstWord below 0) the first
    // word is selected.
    m_selectedWord = worst >= 0 ? worst : 0;
    for (WordChartPanel* c : m_teacherCharts + m_learnerCharts)
        if (c->isVisible()) c->setHighlight(c->tag == m_selectedWord);
}

void VoiceRecorderWidget::layoutRow(bool teacher) {
    AnalysisClient* l = analysisClient();
    // The analyser is not checked here: showAnalysedResults returns before calling this when there
    // is none.
    const AnalysisResult& r = l->result;
    const int words = int(r.wordResults.size());
    // Charts are created for every word first. Spare charts left from a longer item stay hidden
    // and cleared.
    for (int i = 0; i < words; ++i) chartAt(teacher, i);
    const QList<WordChartPanel*>& list = teacher ? m_teacherCharts : m_learnerCharts;
    for (WordChartPanel* c : list) {
        c->hide();
        c->clearChart();
    }
    const int worst = worstWord(r);
    for (int i = 0; i < words; ++i) list[i]->showWordChart(i, false, i == worst, teacher);
    resizeRow(teacher);
}

void VoiceRecorderWidget::resizeRow(bool teacher) {
    AnalysisClient* l = analysisClient();
    QWidget* panel = teacher ? pnlTeacherSizable : pnlLearnerSizable;
    const QList<WordChartPanel*>& list = teacher ? m_teacherCharts : m_learnerCharts;
    if (!l) return;
    // The teacher's whole-recording chart (word -1) fills the panel and is shown only in analysis
    // mode.
    if (teacher && !list.isEmpty() && list[0]->word() == -1) {
        list[0]->setGeometry(panel->rect());
        if (m_logic.analysisMode()) list[0]->show();
        return;
    }
    const QList<int> widths = wordChartWidths(l->result, teacher, panel->width());
    int x = 0;
    for (int i = 0; i < list.size(); ++i) {
        // Charts are laid out left to right: widths 120, 80 and 100 put them at x 0, 120 and 200.
        // A chart without a word or without a width is skipped.
        if (i >= widths.size() || list[i]->word() < 0) continue;
        list[i]->setGeometry(x, 0, widths[i], panel->height());
        list[i]->show();
        x += widths[i];
    }
}

void VoiceRecorderWidget::setDisplayMode(int mode) {
    m_displayMode = mode;
    // The mode is stored and applied at once to every visible word chart. The whole-recording
    // chart is left out.
    for (WordChartPanel* c : m_teacherCharts + m_learnerCharts)
        if (c->isVisible() && c->word() >= 0) c->drawMode(mode);
}

void VoiceRecorderWidget::wordChartClicked(WordChartPanel* chart) {
    AnalysisClient* l = analysisClient();
    // The whole-recording chart plays the whole teacher recording. Any other chart does nothing
    // without an analyser.
    if (!l || chart->word() < 0) {
        if (chart->word() == -1) imgHoverPlayTeacherClick();
        return;
    }
    // onWordClicked fires only when the selection moves to another word. Playing and highlighting
    // happen on every click.
    if (chart->tag != m_selectedWord) {
        m_selectedWord = chart->tag;
        if (onWordClicked) onWordClicked(this);
    }
    const Span span =
        chart->teacherRow() ? l->teacherWordSpan(chart->tag) : l->learnerWordSpan(chart->tag);
    if (chart->teacherRow())
        playTeacherSection(span.first, span.second);
    else
        playLearnerSection(span.first, span.second);
    for (WordChartPanel* c : m_teacherCharts + m_learnerCharts)
        c->setHighlight(c->tag == m_selectedWord);
}

bool VoiceRecorderWidget::eventFilter(QObject* watched, QEvent* event) {
    // Only resizes of the two items panels are handled, and none while frozen. The marker is
    // hidden because its x was computed from the old width.
    if (event->type() == QEvent::Resize && !m_frozen &&
        (watched == pnlTeacherSizable || watched == pnlLearnerSizable)) {
        pnlVoiceMarker->hide();
        const bool teacher = watched == pnlTeacherSizable;
        resizeRow(teacher);
        QLabel* text = teacher ? lblTeacherText : lblLearnerText;
        text->setGeometry(static_cast<QWidget*>(watched)->rect());
        if (!teacher)
            for (QLabel* label : {lblRecordReason, lblRecordingState, lblRecordingHint})
                label->setGeometry(pnlLearnerSizable->rect());
    }
    // The base filter's answer is returned, so the resize still reaches the panel itself.
    return QFrame::eventFilter(watched, event);
}

// ---- playing ---------------------------------------------------------------------------------

void VoiceRecorderWidget::imgHoverPlayTeacherClick() {
    // Any exception from playing ends the click without a message.
    try {
        playTeacherSection(0, -1);
    } catch (...) {
    }
}

void VoiceRecorderWidget::imgHoverPlayLearnerClick() {
    try {
        playLearnerSection(0, -1);
    } catch (...) {
    }
}

void VoiceRecorderWidget::playSection(int word, int syllable, bool teacherRow, int phoneme) {
    AnalysisClient* l = analysisClient();
    if (!l) return;
    const AnalysisResult& r = l->result;
    Span span{-1, -1};
    // phoneme -1 asks for a whole syllable. A phoneme is looked up only when it exists; an unknown
    // one leaves the span at -1, so nothing plays.
    if (phoneme == -1)
        span = syllableSpan(r, teacherRow, word, syllable);
    else if (phonemeExists(r, teacherRow, word, syllable, phoneme))
        span = phonemeSpan(r, teacherRow, word, syllable, phoneme);
    if (span.first < 0) return;
    if (teacherRow)
        playTeacherSection(span.first, span.second);
    else
        playLearnerSection(span.first, span.second);
}

void VoiceRecorderWidget::playTeacherSection(int startMs, int stopMs) {
    SoundPlayer* s = sound();
    // A teacher recording that cannot be played must not keep the learner from recording.
    if (m_teacherFile.isEmpty() || !QFileInfo::exists(m_teacherFile) || !s) {
        m_logic.teacherCouldNotPlay();
        return;
    }
    m_markerOnTeacher = true;
    AnalysisClient* l = analysisClient();
    // Without an analyser the total is 1, and moveMarker then uses the teacher file's length,
    // since the total is under 5.
    m_markerTotal = l ? l->teacherSpeechLength() : 1;
    // The marker covers the teacher row, 3 pixels inside the top and bottom of its items panel.
    pnlVoiceMarker->setGeometry(pnlVoiceMarker->x(),
                                pnlTeacherBorder->mapTo(pnlAll, QPoint(0, 0)).y() + 3, 2,
                                pnlTeacherItems->height() - 6);
    s->playTeacher(m_teacherFile, startMs, false, stopMs);
    // A player error, or no player after the call, also unlocks Record as if the teacher had been
    // heard.
    if (!s->lastError().isEmpty() || !s->teacherPlayer()) {
        m_logic.teacherCouldNotPlay();
        return;
    }
    // A whole recording (stopMs -1) counts as ended 11 ms before the file's length. A section ends
    // at its own stop.
    m_markerEnd = stopMs == -1 ? s->teacherLength() - 11 : stopMs;
    tmrVoiceMarker->start();
}

void VoiceRecorderWidget::playLearnerSection(int startMs, int stopMs) {
    SoundPlayer* s = sound();
    // Nothing plays until a learner file exists. Record is not touched either way.
    if (!s || m_logic.learnerFile.isEmpty() || !QFileInfo::exists(m_logic.learnerFile)) return;
    m_markerOnTeacher = false;
    AnalysisClient* l = analysisClient();
    m_markerTotal = l ? l->learnerSpeechLength() : 1;
    pnlVoiceMarker->setGeometry(pnlVoiceMarker->x(),
                                pnlLearnerBorder->mapTo(pnlAll, QPoint(0, 0)).y() + 3, 2,
                                pnlLearnerItems->height() - 6);
    s->playLearner(m_logic.learnerFile, startMs, false, stopMs);
    m_markerEnd = stopMs == -1 ? s->learnerLength() - 11 : stopMs;
    tmrVoiceMarker->start();
}

void VoiceRecorderWidget::tmrVoiceMarkerTimer() {
    trace(QStringLiteral("Player running"));
    SoundPlayer* s = sound();
    if (!s) {
        tmrVoiceMarker->stop();
        return;
    }
    try {
        // Each 10 ms tick moves the marker. Playing counts as ended when the position reaches
        // m_markerEnd or the player is gone, and only the end of a teacher playing unlocks Record
        // through teacherHeard.
        const int position = m_markerOnTeacher ? s->teacherPosition() : s->learnerPosition();
        AudioFilePlayer* player = m_markerOnTeacher ? s->teacherPlayer() : s->learnerPlayer();
        moveMarker(position);
        const bool ended = position >= m_markerEnd || !player;
        if (ended) {
            tmrVoiceMarker->stop();
            trace(QStringLiteral("Player stopped"));
            if (m_markerOnTeacher) m_logic.teacherHeard();
        }
    } catch (...) {
        // An exception while polling stops the marker timer. Record is then left as it was.
        tmrVoiceMarker->stop();
    }
}

void VoiceRecorderWidget::moveMarker(int position) {
    // A frozen frame leaves the marker where it is.
    if (m_frozen) return;
    trace(QStringLiteral("Update voice trace"));
    AnalysisClient* l = analysisClient();
    SoundPlayer* s = sound();
    // The position is capped at m_markerEnd so the marker stops at the end of the section.
    position = std::min(position, m_markerEnd);
    int total = m_markerTotal;
    if (m_markerOnTeacher && total < 5 && s) total = s->teacherLength();
    const int words = l ? int(l->result.wordResults.size()) : 0;
    // The start of the first word is the origin of the scale, or 0 without an analyser. The
    // teacher panel's x and width serve for either row, since both items panels line up.
    const int origin = l ? wordSpan(l->result, m_markerOnTeacher, 0).first : 0;
    const int x0 = pnlTeacherSizable->mapTo(pnlAll, QPoint(0, 0)).x();
    const int w = pnlTeacherSizable->width();
    const int left = markerLeft(position, origin, total, x0, w, words);
    pnlVoiceMarker->move(left, pnlVoiceMarker->y());
    pnlVoiceMarker->show();
    pnlVoiceMarker->raise();
}

// ---- recording -------------------------------------------------------------------------------

void VoiceRecorderWidget::imgHoverRecordClick() {
    // A double click must not start and stop in one go: the handler is detached while pending
    // events run.
    const auto handler = imgHoverRecord->onClick;
    imgHoverRecord->onClick = nullptr;
    QCoreApplication::processEvents();
    imgHoverRecord->onClick = handler;
    // The logic starts or stops the recording, and the button is refreshed at once rather than
    // waiting for the capture's reports.
    m_logic.recordClicked();
    updateRecordButton();
}

void VoiceRecorderWidget::tmrTimer() {
    // Once the recording has ended the blinking stops and the button is drawn from its block state
    // again.
    if (!m_logic.learnerRecording()) {
        tmr->stop();
        updateRecordButton();
        return;
    }
    // The picture toggles between the enabled and disabled images on each 250 ms tick, one blink
    // every 500 ms.
    m_blinkPhase = !m_blinkPhase;
    setRecordImages(!m_blinkPhase);
}

void VoiceRecorderWidget::tmrReactivateRecordTimer() {
    // One-shot: the timer stops itself and ends the recorder's analysing state, so Record unlocks
    // 100 ms after an analysed stop.
    tmrReactivateRecord->stop();
    m_logic.reactivateRecord();
    updateRecordButton();
}

void VoiceRecorderWidget::failed(const RecordingFailure&) {
    // The recorder has already traced and reported the failure. The frame only warns, unless
    // m_quietFailures is set, and then tells its owner.
    if (!m_quietFailures)
        m_services.messages.showWarning(m_services.text(
            "ERROR_SORRY", "Sorry, your recording could not be analysed. Please try again."));
    if (onRecordingFailed) onRecordingFailed(this);
}

// Static: maps each refusal to a text key with its English fallback. None gives an empty string.
QString VoiceRecorderWidget::refusalHint(const LanguageTexts& texts, RecordingProblem problem) {
    const auto text = [&texts](const char* key, const char* english) {
        return texts.text(QString::fromLatin1(key), QString::fromUtf8(english));
    };
    switch (problem) {
        case RecordingProblem::NoSpeech:
            return text("HINT_NO_SPEECH",
                        "No speech was heard. Check that your microphone is on, then press "
                        "Record and speak.");
        case RecordingProblem::Clipped:
            return text("HINT_CLIPPED",
                        "Your voice was too loud and got distorted. Speak a little softer or "
                        "move back from the microphone, then try again.");
        case RecordingProblem::TooQuiet:
            return text("HINT_TOO_QUIET",
                        "Your voice was too quiet to score. Speak up or move closer to the "
                        "microphone, then try again.");
        case RecordingProblem::TooNoisy:
            return text("HINT_TOO_NOISY",
                        "There was too much noise around you to score your voice. Find a "
                        "quieter place or move closer to the microphone.");
        case RecordingProblem::TooShort:
            return text("HINT_TOO_SHORT",
                        "That was too short to score. Press Record and say all of it.");
        case RecordingProblem::CutAtStart:
            return text("HINT_CUT_AT_START",
                        "The start was cut off. Press Record, wait a moment, then speak.");
        case RecordingProblem::CutAtEnd:
            return text("HINT_CUT_AT_END",
                        "The end was cut off. After speaking, wait until the recording stops "
                        "by itself.");
        case RecordingProblem::None:
            break;
    }
    return QString();
}

void VoiceRecorderWidget::refused(RecordingProblem problem) {
    // No scores: the hint takes the learner's row, where the charts of a scored attempt go.
    lblRecordingHint->setText(refusalHint(m_services.texts, problem));
    lblRecordingHint->setGeometry(pnlLearnerSizable->rect());
    lblRecordingHint->show();
    lblRecordingHint->raise();
    // A refusal reaches the owner through the same onRecordingFailed handler as a failure, but
    // without the warning.
    if (onRecordingFailed) onRecordingFailed(this);
}

}  // namespace varnolt
