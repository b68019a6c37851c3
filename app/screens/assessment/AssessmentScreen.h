// AssessmentScreen: choosing an assessment, taking its items one after another through the voice
// recorder (word charts off, no feedback in between), and the results page: a row per item, the
// five averages and the suggested level. Each item's score is saved as soon as it is analysed.
#pragma once

#include <QWidget>

#include <memory>

#include "screens/assessment/AssessmentRun.h"
#include "screens/feedback/PracticeServices.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QTableWidget;

namespace varnolt {

class AssessmentRepository;
class ContentRepository;
class ProgressTracker;
class VoiceRecorderWidget;

struct AssessmentServices {
    AssessmentRepository& assessments;
    ContentRepository& content;
    ProgressRepository& progress;
    ProgressTracker& tracker;
    AssessmentScoreUploader& uploader;
};

class AssessmentScreen : public QWidget {
    Q_OBJECT
  public:
    AssessmentScreen(const PracticeServices& practice, const AssessmentServices& services,
                     QWidget* parent = nullptr);
    ~AssessmentScreen() override;

    // The list of assessments (levels 1 to 3 with captions, or one level), with the given
    // assessment selected when it is 0 or more.
    void openAssessments(int assessmentId, int level = 0);
    // Next: starts the selected assessment (a warning when none is selected).
    void advance();
    // Cancel (or Done on the results): back to the list, the scores so far kept.
    void cancel();
    // The item's analysis came back: its result is recorded and the next item shown.
    void itemAnalysed();
    // Records a result for the current item as an analysis would (tests without an engine).
    void recordItemResult(const Scores& scores, const QList<PhonemeScore>& phonemes = {});

    int selectedAssessmentId() const;
    bool selectAssessment(int assessmentId);
    const AssessmentRun& run() const { return m_run; }
    QString stepText() const;
    VoiceRecorderWidget* recorder() const { return m_recorder; }
    void stop();

  signals:
    void resultsShown();

  private:
    void fillAssessments(int assessmentId, int level);
    void showCurrentItem();
    void showResultsPage();
    void updateButtons();
    QString text(const char* key, const char* defaultText) const;

    PracticeServices m_practice;
    AssessmentServices m_services;
    AssessmentRun m_run;
    QLabel* m_step = nullptr;
    QStackedWidget* m_pages = nullptr;
    QTableWidget* m_list = nullptr;
    VoiceRecorderWidget* m_recorder = nullptr;
    QTableWidget* m_results = nullptr;
    QTableWidget* m_averages = nullptr;
    QLabel* m_resultText = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_cancel = nullptr;
};

}  // namespace varnolt
