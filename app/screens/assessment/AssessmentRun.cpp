/*
 * Runs one assessment item by item. start checks the assessment, resets the position and results
 * and enters Taking. Each recordResult appends the result, saves it as an attempt and passes it to
 * the uploader only when that save succeeds, then moves on; after the last item the state becomes
 * Results. averages and suggestedLevel read the collected results. cancel goes back to Choosing
 * but leaves m_results as they are, and only the next start clears them.
 */
#include "screens/assessment/AssessmentRun.h"

#include <algorithm>

namespace varnolt {

AssessmentRun::AssessmentRun(ProgressRepository& progress, AssessmentScoreUploader& uploader)
    : m_progress(progress), m_uploader(uploader) {}

bool AssessmentRun::start(const Assessment& assessment, int userId) {
    // A negative id or an empty item list is rejected before any member changes, so a failed start
    // leaves the previous run untouched.
    if (assessment.id < 0 || assessment.items.isEmpty()) return false;
    m_assessment = assessment;
    m_userId = userId;
    m_position = 0;
    m_results.clear();
    m_state = State::Taking;
    return true;
}

int AssessmentRun::currentItem() const {
    return m_state == State::Taking && m_position < m_assessment.items.size()
               ? m_assessment.items[m_position]
               : -1;
}

bool AssessmentRun::recordResult(const Scores& scores, const QList<PhonemeScore>& phonemes) {
    if (m_state != State::Taking) return false;
    // currentItem is read before m_position advances, so the result carries the id of the item
    // just said.
    m_results.append(AssessmentResult{currentItem(), scores});
    Attempt attempt;
    attempt.userId = m_userId;
    attempt.scores = scores;
    attempt.phonemes = phonemes;
    attempt.assessmentItem =
        Attempt::AssessmentItemTarget{m_assessment.id, m_position, m_assessment.name};
    // A negative user id skips the save, which also skips the upload; the result stays in
    // m_results but the call returns false.
    const bool saved = m_userId >= 0 && m_progress.saveAttempt(attempt);
    if (saved) m_uploader.uploadAssessmentScore(m_assessment.name, m_position, scores);
    ++m_position;
    // With 3 items, the third call takes m_position to 3, so the state becomes Results and
    // currentItem returns -1 from then on.
    if (m_position >= m_assessment.items.size()) m_state = State::Results;
    return saved;
}

void AssessmentRun::cancel() {
    m_state = State::Choosing;
    m_position = 0;
}

Scores AssessmentRun::averages() const {
    if (m_results.isEmpty()) return {};
    // qint64 sums cannot overflow for any realistic run; integer division then drops the fraction,
    // so overall scores of 70 and 71 average to 70.
    qint64 sums[5] = {0, 0, 0, 0, 0};
    for (const AssessmentResult& r : m_results) {
        sums[0] += r.scores.overall;
        sums[1] += r.scores.pron;
        sums[2] += r.scores.pitch;
        sums[3] += r.scores.timing;
        sums[4] += r.scores.loudness;
    }
    const qint64 n = m_results.size();
    return Scores{int(sums[0] / n), int(sums[1] / n), int(sums[2] / n), int(sums[3] / n),
                  int(sums[4] / n)};
}

int AssessmentRun::suggestedLevel() const {
    int level = m_assessment.level;
    // Only a result strictly above 80 raises the level, so exactly 80 keeps it; level 3 never goes
    // higher.
    if (averages().overall > 80 && level < 3) ++level;
    return level;
}

}  // namespace varnolt
