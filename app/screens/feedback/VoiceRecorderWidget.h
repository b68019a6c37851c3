// VoiceRecorderWidget: the frame at the centre of every practice screen. The teacher's recording
// in the upper row, the learner's attempt in the lower one; either plays with a moving marker;
// Record captures the learner, stops by itself after trailing silence, and hands the recording
// to the analyser; after a good analysis both rows show one chart per word, sized by the word's
// duration, the worst word marked. While recording, the learner's row turns red and a bar shows
// what the microphone hears; a recording that cannot be scored fairly leaves a hint in the row
// instead of scores. Hiding the frame (leaving its screen) discards a recording in progress. The
// decisions are VoiceRecorder's; this frame wires the devices and draws.
#pragma once

#include <QFrame>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

#include "audio/AudioCapture.h"
#include "data/Records.h"
#include "screens/feedback/PracticeServices.h"
#include "screens/feedback/VoiceRecorder.h"

class QLabel;
class QProgressBar;
class QTimer;

namespace varnolt {

class PictureButton;
class WordChartPanel;
class SoundPlayer;

class VoiceRecorderWidget : public QFrame {
    Q_OBJECT
  public:
    // capture: the capture component (null: one on the microphone chosen in the sound check,
    // looked up again at every recording; the system's default input when none was chosen or
    // the chosen one is gone).
    explicit VoiceRecorderWidget(const PracticeServices& services, QWidget* parent = nullptr,
                                 std::unique_ptr<AudioCapture> capture = nullptr);
    ~VoiceRecorderWidget() override;

    // ---- operations of the owners -----------------------------------------------------------
    void loadItem(int itemId);
    // The same for an item already loaded (tests, screens that hold the item).
    void showItem(const ThemeItem& item);
    // No item: Record is disabled and a recording in progress is discarded.
    void unloadItem();
    // Stops the timers and discards a recording in progress (the screen is going away).
    void freeze();
    void clearResults(bool keepTeacher);
    void setDisplayMode(int mode);
    void playSection(int word, int syllable, bool teacherRow, int phoneme);
    int selectedWord() const { return m_selectedWord; }
    void setQuietFailures(bool on) { m_quietFailures = on; }
    void setShowWordCharts(bool on);

    std::function<void(VoiceRecorderWidget*)> onResultsReady;
    std::function<void(VoiceRecorderWidget*)> onWordClicked;
    std::function<void(VoiceRecorderWidget*)> onRecordingStarted;
    std::function<void(VoiceRecorderWidget*)> onRecordingFailed;

    // Lays out both rows from the analyser's current results (after an analysis).
    void showAnalysedResults();

    // ---- handlers ----------------------------------------------------------------------------
    void imgHoverPlayTeacherClick();
    void imgHoverPlayLearnerClick();
    void imgHoverRecordClick();
    void tmrTimer();
    void tmrVoiceMarkerTimer();
    void tmrReactivateRecordTimer();

    VoiceRecorder& logic() { return m_logic; }
    const ThemeItem& item() const { return m_item; }
    bool analysisMode() const { return m_logic.analysisMode(); }
    int playButtonsState() const { return m_playButtonsState; }
    int displayMode() const { return m_displayMode; }
    QString recordReason() const;
    // The hint shown on the recorder for a refused recording.
    static QString refusalHint(const LanguageTexts& texts, RecordingProblem problem);
    // The capture component (tests look at whether its device is open).
    const AudioCapture& capture() const { return *m_capture; }
    QList<WordChartPanel*> teacherCharts() const { return m_teacherCharts; }
    QList<WordChartPanel*> learnerCharts() const { return m_learnerCharts; }
    QString learnerFile() const { return m_logic.learnerFile; }

    QWidget* pnlAll;
    QWidget* pnlBorder;
    QWidget* pnlTeacherBorder;
    QWidget* pnlTeacherControls;
    QLabel* lblTeacher;
    PictureButton* imgHoverPlayTeacher;
    QWidget* pnlTeacherItems;
    QWidget* pnlTeacherSizable;
    QLabel* lblTeacherText;
    QWidget* pnlSpacer;
    QWidget* pnlLearnerBorder;
    QWidget* pnlLearnerControls;
    QLabel* lblLearner;
    PictureButton* imgHoverPlayLearner;
    PictureButton* imgHoverRecord;
    QWidget* pnlLearnerItems;
    QWidget* pnlLearnerSizable;
    QLabel* lblLearnerText;
    QLabel* lblRecordReason;
    QLabel* lblRecordingState;  // "Recording" while the learner is being recorded
    QLabel* lblRecordingHint;   // why the last recording got no scores
    QProgressBar* barInputLevel;
    QWidget* pnlVoiceMarker;
    QTimer* tmr;
    QTimer* tmrVoiceMarker;
    QTimer* tmrReactivateRecord;
    QTimer* tmrModels;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Leaving the screen discards a recording in progress (a minimised window does not).
    void hideEvent(QHideEvent* event) override;

  private:
    AnalysisClient* analysisClient() const;
    SoundPlayer* sound() const;
    void setPlayButtons(int state);
    void updateRecordButton();
    void setRecordImages(bool enabled);
    void showTeacherWhole();
    void layoutRow(bool teacher);
    void resizeRow(bool teacher);
    void wordChartClicked(WordChartPanel* chart);
    void playTeacherSection(int startMs, int stopMs);
    void playLearnerSection(int startMs, int stopMs);
    void moveMarker(int position);
    void failed(const RecordingFailure& failure);
    void refused(RecordingProblem problem);
    void showRecordingState();
    void trace(const QString& line) const;
    void useChosenInput();
    WordChartPanel* chartAt(bool teacher, int index);

    PracticeServices m_services;
    bool m_followsChosenInput;
    QByteArray m_missingInputReported;  // the chosen input last found missing
    std::unique_ptr<AudioCapture> m_capture;
    VoiceRecorder m_logic;
    ThemeItem m_item;
    QString m_teacherFile;
    bool m_frozen = false;
    bool m_quietFailures = false;
    bool m_showWordCharts = true;
    int m_playButtonsState = 0;
    int m_displayMode = 1;
    bool m_blinkPhase = false;
    bool m_markerOnTeacher = true;
    int m_markerTotal = 1;
    int m_markerEnd = 0;
    int m_selectedWord = -1;
    QList<WordChartPanel*> m_teacherCharts;
    QList<WordChartPanel*> m_learnerCharts;
};

}  // namespace varnolt
