/*
 * Records the learner against a teacher item and shows both recordings as rows of word charts,
 * with play and record buttons and a thin green marker that follows playback. Recording state
 * lives in the logic member. The constructor wires the audio capture's callbacks into it and gives
 * it hooks to start capture, analyse with the shared lumeriser, save the speak point and report
 * failures or results. ShowItem loads an item and shows either the teacher's whole chart or
 * listening-only text. After analysis, ShowAnalysedResults lays out one chart per word in each
 * row. Playback goes through the shared sound form while a 10 ms timer moves the marker.
 */
#include "screens/feedback/RVoiceRecorderFrame.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <vector>

#include "audio/SampleFiles.h"
#include "audio/TAudioGrabberUnit.h"
#include "audio/TfrmSound.h"
#include "audio/client/THalvikDLLUnit.h"
#include "data/DatabaseOperations.h"
#include "data/Logs.h"
#include "screens/components/ImageHover.h"
#include "screens/components/SkinPictures.h"
#include "screens/feedback/FeedbackCommon.h"
#include "screens/feedback/FeedbackRules.h"
#include "screens/feedback/RWordControlFrame.h"
#include "shell/DUtilitiesDatamodule.h"

namespace {
// Wraps a row in a black panel with a one-pixel margin, which gives its content a one-pixel black
// border.
QWidget* rowBorder(QWidget* parent, const QString& name) {
    QWidget* border = MakePanel(parent, name, Qt::black);
    auto* layout = new QHBoxLayout(border);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    return border;
}

// Centred, word-wrapped message label. It is not put in a layout, so ShowItem and eventFilter set
// its geometry to fill the sizable panel.
QLabel* rowText(QWidget* parent, const QString& name) {
    QLabel* label = MakeLabel(parent, name, QString());
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}
}  // namespace

// A capture object can be passed in; without one, a new TAudioIn is made.
TfmeVoiceRecorder::TfmeVoiceRecorder(QWidget* parent, std::unique_ptr<TAudioIn> given)
    : QFrame(parent), capture(given ? std::move(given) : std::make_unique<TAudioIn>()) {
    setObjectName(QStringLiteral("fmeVoiceRecorder"));
    const QColor control = SkinColour(TSkinColour::Control);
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
    pnlTeacherControls = MakePanel(pnlTeacherBorder, QStringLiteral("pnlTeacherControls"), control);
    pnlTeacherControls->setFixedWidth(60);
    auto* tc = new QVBoxLayout(pnlTeacherControls);
    tc->setContentsMargins(2, 4, 2, 4);
    lblTeacher =
        MakeLabel(pnlTeacherControls, QStringLiteral("lblTeacher"), UiText("TEACHER", "Teacher"));
    lblTeacher->setAlignment(Qt::AlignCenter);
    imgHoverPlayTeacher = new TImageHover(pnlTeacherControls);
    imgHoverPlayTeacher->setObjectName(QStringLiteral("imgHoverPlayTeacher"));
    tc->addWidget(lblTeacher);
    tc->addWidget(imgHoverPlayTeacher, 1);
    pnlTeacherItems = MakePanel(pnlTeacherBorder, QStringLiteral("pnlTeacherItems"), control);
    auto* ti = new QVBoxLayout(pnlTeacherItems);
    ti->setContentsMargins(3, 3, 3, 3);
    pnlTeacherSizable = new QWidget(pnlTeacherItems);
    pnlTeacherSizable->setObjectName(QStringLiteral("pnlTeacherSizable"));
    ti->addWidget(pnlTeacherSizable);
    lblTeacherText = rowText(pnlTeacherSizable, QStringLiteral("lblTeacherText"));
    pnlTeacherBorder->layout()->addWidget(pnlTeacherControls);
    pnlTeacherBorder->layout()->addWidget(pnlTeacherItems);
    rows->addWidget(pnlTeacherBorder, 1);

    pnlSpacer = MakePanel(pnlBorder, QStringLiteral("pnlSpacer"), Qt::black);
    pnlSpacer->setFixedHeight(1);
    rows->addWidget(pnlSpacer);

    // The learner row.
    pnlStudentBorder = rowBorder(pnlBorder, QStringLiteral("pnlStudentBorder"));
    pnlStudentControls = MakePanel(pnlStudentBorder, QStringLiteral("pnlStudentControls"), control);
    pnlStudentControls->setFixedWidth(60);
    auto* sc = new QVBoxLayout(pnlStudentControls);
    sc->setContentsMargins(2, 4, 2, 4);
    lblStudent =
        MakeLabel(pnlStudentControls, QStringLiteral("lblStudent"), UiText("STUDENT", "Student"));
    lblStudent->setAlignment(Qt::AlignCenter);
    sc->addWidget(lblStudent);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    imgHoverPlayStudent = new TImageHover(pnlStudentControls);
    imgHoverPlayStudent->setObjectName(QStringLiteral("imgHoverPlayStudent"));
    imgHoverRecord = new TImageHover(pnlStudentControls);
    imgHoverRecord->setObjectName(QStringLiteral("imgHoverRecord"));
    // The play button takes half the controls' width, Record the rest.
    buttons->addWidget(imgHoverPlayStudent, 1);
    buttons->addWidget(imgHoverRecord, 1);
    sc->addLayout(buttons, 1);
    pnlStudentItems = MakePanel(pnlStudentBorder, QStringLiteral("pnlStudentItems"), control);
    auto* si = new QVBoxLayout(pnlStudentItems);
    si->setContentsMargins(3, 3, 3, 3);
    pnlStudentSizable = new QWidget(pnlStudentItems);
    pnlStudentSizable->setObjectName(QStringLiteral("pnlStudentSizable"));
    si->addWidget(pnlStudentSizable);
    lblStudentText = rowText(pnlStudentSizable, QStringLiteral("lblStudentText"));
    lblRecordReason = rowText(pnlStudentSizable, QStringLiteral("lblRecordReason"));
    QPalette reason = lblRecordReason->palette();
    reason.setColor(QPalette::WindowText, QColor(150, 40, 0));
    lblRecordReason->setPalette(reason);
    lblRecordReason->hide();
    pnlStudentBorder->layout()->addWidget(pnlStudentControls);
    pnlStudentBorder->layout()->addWidget(pnlStudentItems);
    rows->addWidget(pnlStudentBorder, 1);

    QWidget* spacer2 = MakePanel(pnlBorder, QStringLiteral("pnlSpacer2"), Qt::black);
    spacer2->setFixedHeight(1);
    rows->addWidget(spacer2);

    // The marker is a 2-pixel-wide child of pnlAll outside every layout. The play methods and
    // moveMarker place it over whichever row is playing.
    pnlVoiceMarker = MakePanel(pnlAll, QStringLiteral("pnlVoiceMarker"), QColor(0, 255, 0));
    pnlVoiceMarker->setGeometry(0, 0, 2, 41);
    pnlVoiceMarker->hide();

    // The charts and labels in the sizable panels are placed by hand, so eventFilter lays them out
    // again whenever either panel is resized.
    pnlTeacherSizable->installEventFilter(this);
    pnlStudentSizable->installEventFilter(this);

    // tmr blinks Record while the learner records (250 ms), and tmrVoiceMarker moves the marker
    // (10 ms). tmrReactivateRecord stops itself on its first timeout, giving one step 100 ms after
    // capture stops during analysis. tmrModels rechecks the record button while the models load.
    tmr = new QTimer(this);
    tmr->setInterval(250);
    tmrVoiceMarker = new QTimer(this);
    tmrVoiceMarker->setInterval(10);
    tmrReactivateRecord = new QTimer(this);
    tmrReactivateRecord->setInterval(100);
    tmrModels = new QTimer(this);
    tmrModels->setInterval(250);
    connect(tmr, &QTimer::timeout, this, &TfmeVoiceRecorder::tmrTimer);
    connect(tmrVoiceMarker, &QTimer::timeout, this, &TfmeVoiceRecorder::tmrVoiceMarkerTimer);
    connect(tmrReactivateRecord, &QTimer::timeout, this,
            &TfmeVoiceRecorder::tmrReactivateRecordTimer);
    connect(tmrModels, &QTimer::timeout, this, [this] { updateRecordButton(); });

    imgHoverPlayTeacher->OnClick = [this](TImageHover*) { imgHoverPlayTeacherClick(); };
    imgHoverPlayStudent->OnClick = [this](TImageHover*) { imgHoverPlayStudentClick(); };
    imgHoverRecord->OnClick = [this](TImageHover*) { imgHoverRecordClick(); };

    // The capture component.
    capture->OnBufferFilled = [this](const qint16* samples, int& bytes) {
        return logic.BufferFilled(samples, bytes);
    };
    capture->OnStart = [this](TAudioIO*) { logic.CaptureStarted(); };
    // When capture stops while the logic is analysing, blinking stops, both play buttons are
    // enabled and tmrReactivateRecord is started. After 100 ms it hands control back to the logic.
    capture->OnStop = [this](TAudioIO*) {
        logic.CaptureStopped();
        if (logic.Analysing()) {
            tmr->stop();
            setPlayButtons(2);
            tmrReactivateRecord->start();
        }
        updateRecordButton();
    };

    // The logic's hooks.
    logic.StudentFile = dtmUtilities ? dtmUtilities->TestWavePath() : QString();
    logic.SpeakPoint = dtmUtilities ? dtmUtilities->SpeakPoint : 25;
    logic.SilenceVal = dtmUtilities ? dtmUtilities->SilenceVal : 800;
    logic.StartCapture = [this] { return capture->Start(); };
    logic.StopCapture = [this] { capture->StopAtOnce(); };
    // Without a lumeriser, the model state reads as Failed.
    logic.ModelState = [this] {
        TLumeriser* l = lumeriser();
        return l ? l->ModelState() : TModelState::Failed;
    };
    // The whole recording is fed to the lumeriser as one real-time batch at 44100 Hz, collected,
    // then analysed against the key of the teacher file and item. On failure the engine's last
    // error is used, or the status text when that error is empty.
    logic.Analyse = [this](const QList<int16_t>& samples, QString& error) {
        TLumeriser* l = lumeriser();
        if (!l) {
            error = QStringLiteral("no analyser");
            return false;
        }
        l->Result.UserSamples = samples;
        l->InitRealTime(44100, int(samples.size()));
        l->AddRealTimeSamples(samples.constData(), int(samples.size()));
        l->CollectRecording();
        const bool india = dtmUtilities && dtmUtilities->Edition == TEdition::PellucanIndia;
        QString status;
        const bool ok = l->Analyse(TVoiceRecorderLogic::ItemKey(teacherFile, india), status, item);
        if (!ok) error = l->LastEngineError().isEmpty() ? status : l->LastEngineError();
        return ok;
    };
    logic.SaveSpeakPoint = [](int value) {
        if (!dtmUtilities) return;
        dtmUtilities->SpeakPoint = value;
        dtmUtilities->WriteConfiguration();
    };
    logic.CloseStudentPlayer = [this] {
        if (TfrmSound* s = sound()) s->CloseStudent();
    };
    logic.OnFailure = [this](const TRecordingFailure& f) { failed(f); };
    logic.Trace = [this](const QString& line) { trace(line); };
    // Starting a recording clears only the learner's charts and results (ClearResults(true)), so
    // the teacher row stays as drawn.
    logic.OnRecordingStarted = [this] {
        if (OnRecordingStarted) OnRecordingStarted(this);
        tmr->start();
        ClearResults(true);
    };
    // Only when word charts are shown are the lumeriser's learner samples replaced by the logic's
    // utterance and the results drawn. OnResultsReady fires either way.
    logic.OnAnalysed = [this] {
        if (showWordCharts) {
            if (TLumeriser* l = lumeriser()) {
                const std::vector<qint16>& u = logic.Utterance();
                l->Result.UserSamples = QList<int16_t>(u.begin(), u.end());
            }
            ShowAnalysedResults();
        }
        if (OnResultsReady) OnResultsReady(this);
    };
    logic.OnStateChanged = [this] { updateRecordButton(); };

    // The frame starts with both play buttons off.
    setPlayButtons(0);
    updateRecordButton();
    logic.StartCalibrationIfNeeded();
}

// The capture callbacks hold this, so they are cleared, and the timers stopped, before the members
// are destroyed.
TfmeVoiceRecorder::~TfmeVoiceRecorder() {
    tmrReactivateRecord->stop();
    tmrVoiceMarker->stop();
    tmr->stop();
    tmrModels->stop();
    capture->OnStart = nullptr;
    capture->OnStop = nullptr;
    capture->OnBufferFilled = nullptr;
}

TLumeriser* TfmeVoiceRecorder::lumeriser() const {
    return PracticeServices.Lumeriser;
}
TfrmSound* TfmeVoiceRecorder::sound() const {
    return PracticeServices.Sound;
}

void TfmeVoiceRecorder::trace(const QString& line) const {
    WriteTrace(line, dtmUtilities && dtmUtilities->DebugMode);
}

// ---- buttons ---------------------------------------------------------------------------------

void TfmeVoiceRecorder::setPlayButtons(int state) {
    playButtonsState = state;
    const QString off = QStringLiteral("BTN_PLAY_DISABLED");
    const QString on = QStringLiteral("BTN_PLAY_ENABLED");
    const QString hover = QStringLiteral("BTN_PLAY_HOVER");
    imgHoverPlayTeacher->SetSkinImages(state == 0 ? off : on, state == 0 ? off : hover);
    imgHoverPlayStudent->SetSkinImages(state == 2 ? on : off, state == 2 ? hover : off);
    imgHoverPlayTeacher->setEnabled(state != 0);
    imgHoverPlayStudent->setEnabled(state == 2);
    if (state != 2) updateRecordButton();
}

void TfmeVoiceRecorder::setRecordImages(bool enabled) {
    if (enabled)
        imgHoverRecord->SetSkinImages(QStringLiteral("BTN_RECORD_ENABLED"),
                                      QStringLiteral("BTN_RECORD_HOVER"));
    else
        imgHoverRecord->SetSkinImages(QStringLiteral("BTN_RECORD_DISABLED"),
                                      QStringLiteral("BTN_RECORD_DISABLED"));
}

QString TfmeVoiceRecorder::RecordReason() const {
    switch (logic.RecordBlock()) {
        case TRecordBlock::ModelsLoading:
            return UiText("RECORD_WAIT_MODELS",
                          "Recording will be possible as soon as the speech analysis has loaded.");
        case TRecordBlock::ModelsFailed:
            return UiText("RECORD_NO_MODELS",
                          "The speech analysis could not be loaded, so recording is not possible.");
        case TRecordBlock::TeacherFirst:
            return UiText("RECORD_LISTEN_FIRST", "Listen to the teacher first.");
        default:
            return QString();
    }
}

// tmrModels runs only while the models load, so the button is rechecked every 250 ms until loading
// ends. The reason label shows and is raised over the charts only for the two model blocks. While
// the learner records, tmrTimer's blinking owns the images. Otherwise Record is enabled only with
// no block, and when disabled its tooltip gives the block's reason (e.g. "Listen to the teacher
// first.") if there is one.
void TfmeVoiceRecorder::updateRecordButton() {
    const TRecordBlock block = logic.RecordBlock();
    const bool models = block == TRecordBlock::ModelsLoading || block == TRecordBlock::ModelsFailed;
    if (block == TRecordBlock::ModelsLoading) {
        if (!tmrModels->isActive()) tmrModels->start();
    } else {
        tmrModels->stop();
    }
    lblRecordReason->setText(models ? RecordReason() : QString());
    lblRecordReason->setVisible(models);
    if (models) lblRecordReason->raise();
    if (logic.LearnerRecording()) {
        imgHoverRecord->setEnabled(true);
        return;  // the blink timer draws it
    }
    const bool enabled = block == TRecordBlock::None;
    imgHoverRecord->setEnabled(enabled);
    setRecordImages(enabled);
    const QString hint =
        logic.AnalysisMode()
            ? UiText("RECORD", "Record")
            : UiText("LI_RECORD_NO_ANALYSIS", "Recording practice only, speech analysis available");
    const QString reason = RecordReason();
    imgHoverRecord->setToolTip(enabled || reason.isEmpty() ? hint : reason);
}

// ---- items -----------------------------------------------------------------------------------

void TfmeVoiceRecorder::LoadItem(int itemId) {
    TDatabaseOperations* db = PracticeServices.Database();
    ShowItem(db ? db->LoadThemeItem(itemId) : TThemeItem());
}

// Shows the wait cursor, stops the marker and reactivation timers, and clears both rows, leaving
// only the teacher's play button on.
void TfmeVoiceRecorder::ShowItem(const TThemeItem& loaded) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    tmrVoiceMarker->stop();
    tmrReactivateRecord->stop();
    ClearResults(false);
    setPlayButtons(1);
    item = loaded;
    teacherFile = item.FileName;
    // Backslashes become slashes so the path can be checked and played as is.
    teacherFile.replace(QLatin1Char('\\'), QLatin1Char('/'));
    logic.ItemName = item.Name;
    TDatabaseOperations* db = PracticeServices.Database();
    logic.ThemeName = db && item.ThemeId >= 0 ? db->LoadTheme(item.ThemeId).Name : QString();

    // The analysis file is the teacher file with its last four characters replaced by ".spt", e.g.
    // "items/a.wav" gives "items/a.spt". A name shorter than four characters yields just ".spt".
    const QString analysisFile =
        teacherFile.left(std::max(0, int(teacherFile.size()) - 4)) + QStringLiteral(".spt");
    const bool analysis = !teacherFile.isEmpty() && QFileInfo::exists(analysisFile);
    logic.ItemLoaded(analysis);
    // With analysis data, the text labels are hidden and the lumeriser gets the teacher item and
    // the teacher wave read from the .spt file. The learner samples are emptied before the
    // teacher's whole chart is shown. Without it, both rows show the listening-only text across
    // the full panel.
    if (analysis) {
        lblTeacherText->clear();
        lblStudentText->clear();
        lblTeacherText->hide();
        lblStudentText->hide();
        if (TLumeriser* l = lumeriser()) {
            l->SetTeacherItem(item);
            std::vector<qint16> samples;
            ReadRawSamples(analysisFile, samples);
            l->Result.TeacherWave = QList<int16_t>(samples.begin(), samples.end());
            l->Result.UserSamples.clear();
        }
        showTeacherWhole();
    } else {
        const QString text =
            UiText("LI_NO_ANALYSIS", "Listening practice only, speech analysis available");
        lblTeacherText->setText(text);
        lblStudentText->setText(text);
        for (QLabel* l : {lblTeacherText, lblStudentText}) {
            l->setGeometry(l->parentWidget()->rect());
            l->show();
        }
    }
    updateRecordButton();
    QApplication::restoreOverrideCursor();
    // The teacher plays on its own only when the frame is visible.
    if (isVisible()) playTeacherSection(0, -1);
}

// Once frozen, eventFilter stops laying rows out and moveMarker stops moving the marker.
void TfmeVoiceRecorder::Freeze() {
    frozen = true;
    tmrVoiceMarker->stop();
    tmr->stop();
}

void TfmeVoiceRecorder::SetShowWordCharts(bool on) {
    showWordCharts = on;
    logic.WordChartsWanted = on;
}

// With keepTeacher set, only the learner's charts are cleared and teacher playback continues. The
// selection is reset in both cases.
void TfmeVoiceRecorder::ClearResults(bool keepTeacher) {
    setPlayButtons(0);
    pnlVoiceMarker->hide();
    if (!keepTeacher) {
        for (TfmeWordControl* c : teacherCharts) {
            c->hide();
            c->ClearChart();
        }
        if (TfrmSound* s = sound()) s->StopTeacher();
    }
    for (TfmeWordControl* c : studentCharts) {
        c->hide();
        c->ClearChart();
    }
    selectedWord = -1;
}

// ---- charts ----------------------------------------------------------------------------------

TfmeWordControl* TfmeVoiceRecorder::chartAt(bool teacher, int index) {
    // Charts are created on demand until the list holds index+1 entries, and the list never
    // shrinks. Each chart's Tag is its list position, which is the word it shows. When there is no
    // lumeriser, new charts point at a static empty result.
    QList<TfmeWordControl*>& list = teacher ? teacherCharts : studentCharts;
    QWidget* panel = teacher ? pnlTeacherSizable : pnlStudentSizable;
    static const TLumeriseResult empty;
    while (list.size() <= index) {
        TLumeriser* l = lumeriser();
        auto* chart = new TfmeWordControl(l ? &l->Result : &empty, teacher, panel);
        // The smallest free "wrdCtrl" number in the panel.
        for (int n = 1;; ++n) {
            const QString name = QStringLiteral("wrdCtrl%1").arg(n);
            if (!panel->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly)) {
                chart->setObjectName(name);
                break;
            }
        }
        chart->Tag = int(list.size());
        chart->hide();
        chart->OnClick = [this](TfmeWordControl* c) { wordChartClicked(c); };
        list.append(chart);
    }
    return list[index];
}

// Chart 0 is drawn as the whole recording (word -1) over the full teacher panel, with every other
// teacher chart hidden.
void TfmeVoiceRecorder::showTeacherWhole() {
    TfmeWordControl* chart = chartAt(true, 0);
    for (TfmeWordControl* c : teacherCharts) c->hide();
    chart->setGeometry(pnlTeacherSizable->rect());
    chart->ShowWordChart(-1, false, false, true);
    chart->show();
}

// Selects the worst word, or word 0 when WorstWord gives a negative value, and highlights the
// visible charts with that Tag in both rows.
void TfmeVoiceRecorder::ShowAnalysedResults() {
    TLumeriser* l = lumeriser();
    if (!l) return;
    setPlayButtons(2);  // both recordings can be heard now
    layoutRow(true);
    layoutRow(false);
    const int worst = WorstWord(l->Result);
    selectedWord = worst >= 0 ? worst : 0;
    for (TfmeWordControl* c : teacherCharts + studentCharts)
        if (c->isVisible()) c->SetHighlight(c->Tag == selectedWord);
}

// Makes sure a chart exists for each word, then hides and clears every chart, including extras
// left by a longer earlier item. It redraws charts 0 to words-1, flagging the worst word, and
// resizeRow places them.
void TfmeVoiceRecorder::layoutRow(bool teacher) {
    TLumeriser* l = lumeriser();
    const TLumeriseResult& r = l->Result;
    const int words = int(r.WordResults.size());
    for (int i = 0; i < words; ++i) chartAt(teacher, i);
    const QList<TfmeWordControl*>& list = teacher ? teacherCharts : studentCharts;
    for (TfmeWordControl* c : list) {
        c->hide();
        c->ClearChart();
    }
    const int worst = WorstWord(r);
    for (int i = 0; i < words; ++i) list[i]->ShowWordChart(i, false, i == worst, teacher);
    resizeRow(teacher);
}

// The teacher's whole-recording chart (word -1) fills the panel and is shown only in analysis
// mode. Otherwise the charts sit side by side with the widths from WordChartWidths: widths {120,
// 80} put chart 0 at x 0 and chart 1 at x 120. Charts past the widths or with a negative word are
// skipped.
void TfmeVoiceRecorder::resizeRow(bool teacher) {
    TLumeriser* l = lumeriser();
    QWidget* panel = teacher ? pnlTeacherSizable : pnlStudentSizable;
    const QList<TfmeWordControl*>& list = teacher ? teacherCharts : studentCharts;
    if (!l) return;
    if (teacher && !list.isEmpty() && list[0]->Word() == -1) {
        list[0]->setGeometry(panel->rect());
        if (logic.AnalysisMode()) list[0]->show();
        return;
    }
    const QList<int> widths = WordChartWidths(l->Result, teacher, panel->width());
    int x = 0;
    for (int i = 0; i < list.size(); ++i) {
        if (i >= widths.size() || list[i]->Word() < 0) continue;
        list[i]->setGeometry(x, 0, widths[i], panel->height());
        list[i]->show();
        x += widths[i];
    }
}

// Only visible word charts are redrawn in the new mode.
void TfmeVoiceRecorder::SetDisplayMode(int mode) {
    displayMode = mode;
    for (TfmeWordControl* c : teacherCharts + studentCharts)
        if (c->isVisible() && c->Word() >= 0) c->DrawMode(mode);
}

// A click on the whole-teacher chart (word -1) plays the whole teacher. Other negative words, or
// no lumeriser, do nothing. A change of word fires OnWordClicked once. The word's span is then
// played in the clicked chart's row, and the highlights in both rows follow.
void TfmeVoiceRecorder::wordChartClicked(TfmeWordControl* chart) {
    TLumeriser* l = lumeriser();
    if (!l || chart->Word() < 0) {
        if (chart->Word() == -1) imgHoverPlayTeacherClick();
        return;
    }
    if (chart->Tag != selectedWord) {
        selectedWord = chart->Tag;
        if (OnWordClicked) OnWordClicked(this);
    }
    const TSpan span =
        chart->TeacherRow() ? l->TeacherWordSpan(chart->Tag) : l->StudentWordSpan(chart->Tag);
    if (chart->TeacherRow())
        playTeacherSection(span.first, span.second);
    else
        playStudentSection(span.first, span.second);
    for (TfmeWordControl* c : teacherCharts + studentCharts)
        c->SetHighlight(c->Tag == selectedWord);
}

// Resizes are acted on but still passed on to QFrame's filter.
bool TfmeVoiceRecorder::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && !frozen &&
        (watched == pnlTeacherSizable || watched == pnlStudentSizable)) {
        pnlVoiceMarker->hide();
        const bool teacher = watched == pnlTeacherSizable;
        resizeRow(teacher);
        QLabel* text = teacher ? lblTeacherText : lblStudentText;
        text->setGeometry(static_cast<QWidget*>(watched)->rect());
        if (!teacher) lblRecordReason->setGeometry(pnlStudentSizable->rect());
    }
    return QFrame::eventFilter(watched, event);
}

// ---- playing ---------------------------------------------------------------------------------

void TfmeVoiceRecorder::imgHoverPlayTeacherClick() {
    // Exceptions from playback end here, so a click cannot pass one on.
    try {
        playTeacherSection(0, -1);
    } catch (...) {
    }
}

void TfmeVoiceRecorder::imgHoverPlayStudentClick() {
    try {
        playStudentSection(0, -1);
    } catch (...) {
    }
}

// Phoneme -1 means the whole syllable. A phoneme that does not exist, or a span with a negative
// start, plays nothing.
void TfmeVoiceRecorder::PlaySection(int word, int syllable, bool teacherRow, int phoneme) {
    TLumeriser* l = lumeriser();
    if (!l) return;
    const TLumeriseResult& r = l->Result;
    TSpan span{-1, -1};
    if (phoneme == -1)
        span = SyllableSpan(r, teacherRow, word, syllable);
    else if (PhonemeExists(r, teacherRow, word, syllable, phoneme))
        span = PhonemeSpan(r, teacherRow, word, syllable, phoneme);
    if (span.first < 0) return;
    if (teacherRow)
        playTeacherSection(span.first, span.second);
    else
        playStudentSection(span.first, span.second);
}

// Any failed check or player error tells the logic TeacherCouldNotPlay.
void TfmeVoiceRecorder::playTeacherSection(int startMs, int stopMs) {
    TfrmSound* s = sound();
    // A teacher recording that cannot be played must not keep the learner from recording.
    if (teacherFile.isEmpty() || !QFileInfo::exists(teacherFile) || !s) {
        logic.TeacherCouldNotPlay();
        return;
    }
    markerOnTeacher = true;
    TLumeriser* l = lumeriser();
    // Without a lumeriser the total is 1, which moveMarker then replaces by the teacher's length.
    markerTotal = l ? l->TeacherSpeechLength() : 1;
    // The marker is inset 3 pixels from the top and bottom of the teacher row.
    pnlVoiceMarker->setGeometry(pnlVoiceMarker->x(),
                                pnlTeacherBorder->mapTo(pnlAll, QPoint(0, 0)).y() + 3, 2,
                                pnlTeacherItems->height() - 6);
    s->PlayTeacher(teacherFile, startMs, false, stopMs);
    if (!s->LastError().isEmpty() || !s->TeacherPlayer()) {
        logic.TeacherCouldNotPlay();
        return;
    }
    // Stop -1 means play to the end: with a length of 2000 the marker stops at 1989.
    markerEnd = stopMs == -1 ? s->TeacherLength() - 11 : stopMs;
    tmrVoiceMarker->start();
}

void TfmeVoiceRecorder::playStudentSection(int startMs, int stopMs) {
    TfrmSound* s = sound();
    // Unlike the teacher's side, a learner recording that cannot be played is not reported to the
    // logic.
    if (!s || logic.StudentFile.isEmpty() || !QFileInfo::exists(logic.StudentFile)) return;
    markerOnTeacher = false;
    TLumeriser* l = lumeriser();
    markerTotal = l ? l->StudentSpeechLength() : 1;
    pnlVoiceMarker->setGeometry(pnlVoiceMarker->x(),
                                pnlStudentBorder->mapTo(pnlAll, QPoint(0, 0)).y() + 3, 2,
                                pnlStudentItems->height() - 6);
    s->PlayStudent(logic.StudentFile, startMs, false, stopMs);
    markerEnd = stopMs == -1 ? s->StudentLength() - 11 : stopMs;
    tmrVoiceMarker->start();
}

void TfmeVoiceRecorder::tmrVoiceMarkerTimer() {
    trace(QStringLiteral("Player running"));
    TfrmSound* s = sound();
    if (!s) {
        tmrVoiceMarker->stop();
        return;
    }
    try {
        // Each tick moves the marker. Playback counts as ended at markerEnd or once the player is
        // gone, and the end of the teacher is reported as TeacherHeard. Any exception stops the
        // timer.
        const int position = markerOnTeacher ? s->TeacherPosition() : s->StudentPosition();
        TcbAudioPlay* player = markerOnTeacher ? s->TeacherPlayer() : s->StudentPlayer();
        moveMarker(position);
        const bool ended = position >= markerEnd || !player;
        if (ended) {
            tmrVoiceMarker->stop();
            trace(QStringLiteral("Player stopped"));
            if (markerOnTeacher) logic.TeacherHeard();
        }
    } catch (...) {
        tmrVoiceMarker->stop();
    }
}

void TfmeVoiceRecorder::moveMarker(int position) {
    if (frozen) return;
    trace(QStringLiteral("Update voice trace"));
    TLumeriser* l = lumeriser();
    TfrmSound* s = sound();
    // Position is capped at markerEnd, and a teacher total below 5 is replaced by the teacher's
    // length. Both rows use the teacher panel's left edge and width for the marker's x.
    position = std::min(position, markerEnd);
    int total = markerTotal;
    if (markerOnTeacher && total < 5 && s) total = s->TeacherLength();
    const int words = l ? int(l->Result.WordResults.size()) : 0;
    const int origin = l ? WordSpan(l->Result, markerOnTeacher, 0).first : 0;
    const int x0 = pnlTeacherSizable->mapTo(pnlAll, QPoint(0, 0)).x();
    const int w = pnlTeacherSizable->width();
    const int left = MarkerLeft(position, origin, total, x0, w, words);
    pnlVoiceMarker->move(left, pnlVoiceMarker->y());
    pnlVoiceMarker->show();
    pnlVoiceMarker->raise();
}

// ---- recording -------------------------------------------------------------------------------

void TfmeVoiceRecorder::imgHoverRecordClick() {
    // A double click must not start and stop in one go: the handler is detached while pending
    // events run.
    const auto handler = imgHoverRecord->OnClick;
    imgHoverRecord->OnClick = nullptr;
    QCoreApplication::processEvents();
    imgHoverRecord->OnClick = handler;
    // With the handler back in place, the logic decides whether this click starts or stops
    // recording.
    logic.RecordClicked();
    updateRecordButton();
}

void TfmeVoiceRecorder::tmrTimer() {
    // Once the learner stops recording, the blink timer stops itself and restores the button.
    // Until then the images flip between enabled and disabled every 250 ms.
    if (!logic.LearnerRecording()) {
        tmr->stop();
        updateRecordButton();
        return;
    }
    blinkPhase = !blinkPhase;
    setRecordImages(!blinkPhase);
}

void TfmeVoiceRecorder::tmrReactivateRecordTimer() {
    // Stopping first makes this a single delayed step.
    tmrReactivateRecord->stop();
    logic.ReactivateRecord();
    updateRecordButton();
}

void TfmeVoiceRecorder::failed(const TRecordingFailure&) {
    // The warning is skipped when quietFailures is set. The failure details are not used, and
    // OnRecordingFailed fires in every case.
    if (!quietFailures && dtmUtilities)
        dtmUtilities->ShowWarning(UiText(
            "ERROR_SORRY", "Sorry, your recording could not be analysed. Please try again."));
    if (OnRecordingFailed) OnRecordingFailed(this);
}
