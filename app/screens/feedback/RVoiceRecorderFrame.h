// TfmeVoiceRecorder: the frame at the centre of every practice screen. The teacher's recording
// in the upper row, the learner's attempt in the lower one; either plays with a moving marker;
// Record captures the learner, stops by itself after trailing silence, and hands the recording
// to the analyser; after a good analysis both rows show one chart per word, sized by the word's
// duration, the worst word marked. The decisions are TVoiceRecorderLogic's; this frame wires the
// devices and draws.
#pragma once

#include <QFrame>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

#include "audio/TAudioGrabberUnit.h"
#include "data/Records.h"
#include "screens/feedback/RecorderLogic.h"

class QLabel;
class QTimer;
class TImageHover;
class TfmeWordControl;
class TfrmSound;

class TfmeVoiceRecorder : public QFrame {
    Q_OBJECT
  public:
    // capture: the capture component (null: one on the system's default input).
    explicit TfmeVoiceRecorder(QWidget* parent = nullptr,
                               std::unique_ptr<TAudioIn> capture = nullptr);
    ~TfmeVoiceRecorder() override;

    // ---- operations of the owners -----------------------------------------------------------
    void LoadItem(int itemId);
    // The same for an item already loaded (tests, screens that hold the item).
    void ShowItem(const TThemeItem& item);
    void Freeze();
    void ClearResults(bool keepTeacher);
    void SetDisplayMode(int mode);
    void PlaySection(int word, int syllable, bool teacherRow, int phoneme);
    int SelectedWord() const { return selectedWord; }
    void SetQuietFailures(bool on) { quietFailures = on; }
    void SetShowWordCharts(bool on);

    std::function<void(TfmeVoiceRecorder*)> OnResultsReady;
    std::function<void(TfmeVoiceRecorder*)> OnWordClicked;
    std::function<void(TfmeVoiceRecorder*)> OnRecordingStarted;
    std::function<void(TfmeVoiceRecorder*)> OnRecordingFailed;

    // Lays out both rows from the analyser's current results (after an analysis).
    void ShowAnalysedResults();

    // ---- handlers ----------------------------------------------------------------------------
    void imgHoverPlayTeacherClick();
    void imgHoverPlayStudentClick();
    void imgHoverRecordClick();
    void tmrTimer();
    void tmrVoiceMarkerTimer();
    void tmrReactivateRecordTimer();

    TVoiceRecorderLogic& Logic() { return logic; }
    const TThemeItem& Item() const { return item; }
    bool AnalysisMode() const { return logic.AnalysisMode(); }
    int PlayButtonsState() const { return playButtonsState; }
    int DisplayMode() const { return displayMode; }
    QString RecordReason() const;
    QList<TfmeWordControl*> TeacherCharts() const { return teacherCharts; }
    QList<TfmeWordControl*> StudentCharts() const { return studentCharts; }
    QString StudentFile() const { return logic.StudentFile; }

    QWidget* pnlAll;
    QWidget* pnlBorder;
    QWidget* pnlTeacherBorder;
    QWidget* pnlTeacherControls;
    QLabel* lblTeacher;
    TImageHover* imgHoverPlayTeacher;
    QWidget* pnlTeacherItems;
    QWidget* pnlTeacherSizable;
    QLabel* lblTeacherText;
    QWidget* pnlSpacer;
    QWidget* pnlStudentBorder;
    QWidget* pnlStudentControls;
    QLabel* lblStudent;
    TImageHover* imgHoverPlayStudent;
    TImageHover* imgHoverRecord;
    QWidget* pnlStudentItems;
    QWidget* pnlStudentSizable;
    QLabel* lblStudentText;
    QLabel* lblRecordReason;
    QWidget* pnlVoiceMarker;
    QTimer* tmr;
    QTimer* tmrVoiceMarker;
    QTimer* tmrReactivateRecord;
    QTimer* tmrModels;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    TLumeriser* lumeriser() const;
    TfrmSound* sound() const;
    void setPlayButtons(int state);
    void updateRecordButton();
    void setRecordImages(bool enabled);
    void showTeacherWhole();
    void layoutRow(bool teacher);
    void resizeRow(bool teacher);
    void wordChartClicked(TfmeWordControl* chart);
    void playTeacherSection(int startMs, int stopMs);
    void playStudentSection(int startMs, int stopMs);
    void moveMarker(int position);
    void failed(const TRecordingFailure& failure);
    void trace(const QString& line) const;
    TfmeWordControl* chartAt(bool teacher, int index);

    std::unique_ptr<TAudioIn> capture;
    TVoiceRecorderLogic logic;
    TThemeItem item;
    QString teacherFile;
    bool frozen = false;
    bool quietFailures = false;
    bool showWordCharts = true;
    int playButtonsState = 0;
    int displayMode = 1;
    bool blinkPhase = false;
    bool markerOnTeacher = true;
    int markerTotal = 1;
    int markerEnd = 0;
    int selectedWord = -1;
    QList<TfmeWordControl*> teacherCharts;
    QList<TfmeWordControl*> studentCharts;
};
