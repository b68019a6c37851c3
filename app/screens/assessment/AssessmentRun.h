// AssessmentRun: one assessment as the learner takes it, without a window: the items one after
// another, each result saved as it comes (so leaving half-way keeps what was said), and at the
// end the five averages and the suggested level.
#pragma once

#include <QList>
#include <QString>

#include <functional>

#include "data/ProgressRepository.h"
#include "data/Records.h"
#include "screens/assessment/AssessmentScoreUploader.h"

namespace varnolt {

// One item's result in an assessment.
struct AssessmentResult {
    int itemId = -1;
    Scores scores;
};

class AssessmentRun {
  public:
    enum class State { Choosing, Taking, Results };

    AssessmentRun(ProgressRepository& progress, AssessmentScoreUploader& uploader);

    // Starts the assessment at its first item (false, and nothing starts, when it has none).
    bool start(const Assessment& assessment, int userId);
    // Records the current item's result (saved with its 0-based position and the attempt's
    // phoneme scores) and moves on; the last item leads to the results. False when the save
    // failed (the run still moves on: the learner has said the item).
    bool recordResult(const Scores& scores, const QList<PhonemeScore>& phonemes);
    // Back to choosing; the results saved so far stay.
    void cancel();

    State state() const { return m_state; }
    const Assessment& assessment() const { return m_assessment; }
    int position() const { return m_position; }
    int currentItem() const;
    const QList<AssessmentResult>& results() const { return m_results; }

    // The averages of the results so far, each with its fraction dropped (no results: 0).
    Scores averages() const;
    // The assessment's level, one higher (at most 3) when the average overall is above 80.
    int suggestedLevel() const;

  private:
    ProgressRepository& m_progress;
    AssessmentScoreUploader& m_uploader;
    State m_state = State::Choosing;
    Assessment m_assessment;
    int m_userId = -1;
    int m_position = 0;
    QList<AssessmentResult> m_results;
};

}  // namespace varnolt
