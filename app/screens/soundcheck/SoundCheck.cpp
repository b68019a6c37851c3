/*
 * Runs the sound check as a step machine: Introduction, Silence, Speech, Finished. next() and
 * recordVoice() start a measurement through the startCapture hook. addLevel collects readings, and
 * each tick() counts toward the step's tick limit. A run ends with NoSound when no reading arrives
 * within kNoSoundTickLimit ticks. The silence step's mean and the speech step's peak are judged
 * against kSpeechMargin, a pass hands silence plus the margin to saveSpeakPoint, and every change
 * is announced through notify().
 */
#include "screens/soundcheck/SoundCheck.h"

#include <algorithm>

namespace varnolt {

void SoundCheck::restart() {
    // A capture still running is stopped before the state is reset.
    if (m_measuring && stopCapture) stopCapture();
    m_step = Step::Introduction;
    m_outcome = Outcome::None;
    m_measuring = false;
    m_voiceMeasured = false;
    m_silence = m_speech = 0;
    m_values.clear();
    m_captureError.clear();
    notify();
}

bool SoundCheck::nextEnabled() const {
    return !m_measuring && (m_step == Step::Introduction || m_step == Step::Finished);
}

void SoundCheck::next() {
    if (m_measuring) return;
    switch (m_step) {
        case Step::Introduction:
            m_silence = 0;
            m_step = Step::Silence;
            // When capture fails, beginMeasuring has already finished with CaptureFailed and
            // notified, so this notify follows only a successful start.
            if (beginMeasuring(kSilenceTickLimit)) notify();
            break;
        case Step::Finished:
            if (leave) leave();
            break;
        case Step::Silence:
        case Step::Speech:
            break;  // these steps move on when their measurement ends
    }
}

void SoundCheck::recordVoice() {
    if (!recordEnabled()) return;
    m_speech = 0;
    if (beginMeasuring(kSpeechTickLimit)) notify();
}

bool SoundCheck::beginMeasuring(int tickLimit) {
    m_ticks = 0;
    m_waitTicks = 0;
    m_tickLimit = tickLimit;
    m_values.clear();
    m_captureError.clear();
    QString error;
    if (!startCapture || !startCapture(error)) {
        m_captureError = error.isEmpty() ? QStringLiteral("No sound input is available") : error;
        finish(Outcome::CaptureFailed);
        return false;
    }
    m_measuring = true;
    return true;
}

void SoundCheck::addLevel(int level) {
    if (m_measuring) m_values.push_back(level);
}

void SoundCheck::tick() {
    if (!m_measuring) return;
    if (m_values.empty()) {
        // Waiting ticks count only until the first reading arrives, after which the normal tick
        // count takes over.
        if (++m_waitTicks <= kNoSoundTickLimit) return;
        m_measuring = false;
        if (stopCapture) stopCapture();
        finish(Outcome::NoSound);
        return;
    }
    // The run ends on tick m_tickLimit + 1. With a limit of 3, for example, it ends on the fourth
    // tick after readings began.
    if (++m_ticks <= m_tickLimit) return;
    m_measuring = false;
    if (stopCapture) stopCapture();
    if (m_step == Step::Silence) {
        if (!meanLevel(m_values, m_silence)) {
            finish(Outcome::NoSound);
            return;
        }
        m_speech = 0;
        m_voiceMeasured = false;
        m_step = Step::Speech;
        notify();
        return;
    }
    m_voiceMeasured = true;
    if (m_values.empty()) {
        finish(Outcome::NoSound);
        return;
    }
    // Speech is judged by its loudest reading, silence by the mean of its readings.
    m_speech = *std::max_element(m_values.begin(), m_values.end());
    const Outcome verdict = judge(m_silence, m_speech);
    if (verdict == Outcome::Passed && saveSpeakPoint) saveSpeakPoint(m_silence + kSpeechMargin);
    if (report) report(reportText(verdict == Outcome::Passed, m_silence, m_speech));
    finish(verdict);
}

void SoundCheck::finish(Outcome outcome) {
    m_measuring = false;
    m_outcome = outcome;
    m_step = Step::Finished;
    notify();
}

bool SoundCheck::meanLevel(const std::vector<int>& values, int& mean) {
    if (values.empty()) return false;
    long long sum = 0;
    for (int v : values) sum += v;
    // Integer division truncates. For example, readings of 30, 31 and 31 give 92 / 3 = 30.
    mean = int(sum / (long long)values.size());
    return true;
}

SoundCheck::Outcome SoundCheck::judge(int silence, int speech) {
    // With silence 30 and margin m, speech must exceed 30 + m to pass. Speech above 30 but not
    // above 30 + m is TooQuiet, and speech at or below 30 is QuieterThanRoom.
    if (silence + kSpeechMargin < speech) return Outcome::Passed;
    return silence < speech ? Outcome::TooQuiet : Outcome::QuieterThanRoom;
}

QString SoundCheck::reportText(bool passed, int silence, int speech) {
    return QStringLiteral("Wizard result = %1; silence = %2db, speech = %3db")
        .arg(passed ? QStringLiteral("True") : QStringLiteral("False"))
        .arg(silence)
        .arg(speech);
}

}  // namespace varnolt
