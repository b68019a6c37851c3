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
    void loadItem(int itemId);
    // The same for an item already loaded (tests, screens that hold the item).
    void showItem(const TThemeItem& item);
    void freeze();
    void clearResults(bool keepTeacher);
    void setDisplayMode(int mode);
    void playSection(int word, int syllable, bool teacherRow, int phoneme);
    int selectedWord() const { return m_selectedWord; }
    void setQuietFailures(bool on) { m_quietFailures = on; }
    void setShowWordCharts(bool on);

    std::function<void(TfmeVoiceRecorder*)> onResultsReady;
    std::function<void(TfmeVoiceRecorder*)> onWordClicked;
    std::function<void(TfmeVoiceRecorder*)> onRecordingStarted;
    std::function<void(TfmeVoiceRecorder*)> onRecordingFailed;

    // Lays out both rows from the analyser's current results (after an analysis).
    void showAnalysedResults();

    // ---- handlers ----------------------------------------------------------------------------
    void imgHoverPlayTeacherClick();
    void imgHoverPlayStudentClick();
    void imgHoverRecordClick();
    void tmrTimer();
    void tmrVoiceMarkerTimer();
    void tmrReactivateRecordTimer();

    TVoiceRecorderLogic& logic() { return m_logic; }
    const TThemeItem& item() const { return m_item; }
    bool analysisMode() const { return m_logic.analysisMode(); }
    int playButtonsState() const { return m_playButtonsState; }
    int displayMode() const { return m_displayMode; }
    QString recordReason() const;
    QList<TfmeWordControl*> teacherCharts() const { return m_teacherCharts; }
    QList<TfmeWordControl*> studentCharts() const { return m_studentCharts; }
    QString studentFile() const { return m_logic.studentFile; }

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

    std::unique_ptr<TAudioIn> m_capture;
    TVoiceRecorderLogic m_logic;
    TThemeItem m_item;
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
    QList<TfmeWordControl*> m_teacherCharts;
    QList<TfmeWordControl*> m_studentCharts;
};
