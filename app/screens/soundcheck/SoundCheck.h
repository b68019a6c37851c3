// SoundCheck: the three steps of the sound check without a window. It measures the room, then
// the learner's voice, and when the voice stands clearly over the room it stores the room's level
// plus a margin as the speaking level (SPEAK_POINT), the threshold the voice recorder uses to
// tell speech from silence. The wizard widget (SoundCheckWizard) feeds it level values from the
// capture and ticks from its timer; tests drive the same object directly.
//
// A step that could not measure anything (the capture did not start, or no sound arrived) ends
// the check as failed with its own message; it never runs on into the next step with a made-up
// level. The check changes nothing on the system: the learner's volumes stay as they are.
#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace varnolt {

class SoundCheck {
  public:
    enum class Step { Introduction, Silence, Speech, Finished };
    enum class Outcome {
        None,
        Passed,           // the voice stands clearly over the room: the level is saved
        TooQuiet,         // the voice is louder than the room, but not by enough
        QuieterThanRoom,  // the voice measured no louder than the room
        NoSound,          // a step received no level values at all
        CaptureFailed,    // the input could not be started
    };

    static constexpr int kTickMs = 250;
    // A measurement ends on the tick after its limit: five ticks of room, nine of voice.
    static constexpr int kSilenceTickLimit = 4;
    static constexpr int kSpeechTickLimit = 8;
    // A measurement counts its ticks from the first sound the input delivers (opening an input
    // can take a moment); an input that delivers nothing for this many ticks fails the step.
    static constexpr int kNoSoundTickLimit = 12;
    // How far over the room the voice must stand, and where the speaking level then goes.
    static constexpr int kSpeechMargin = 15;

    // ---- hooks ----
    // Starts the capture; false with error set when it cannot.
    std::function<bool(QString& error)> startCapture;
    std::function<void()> stopCapture;
    // A passed check: the new speaking level, to be stored in the configuration.
    std::function<void(int speakPoint)> saveSpeakPoint;
    // The result line for the progress server ("Wizard result = ...").
    std::function<void(const QString& text)> report;
    // Leaving the finished check (Next on the last page).
    std::function<void()> leave;
    // Anything shown changed.
    std::function<void()> changed;

    // Back to the introduction.
    void restart();
    // The Next button: from the introduction it measures the room; on the last page it leaves.
    void next();
    // The Record button of the speech step: measures the voice.
    void recordVoice();
    // The 250 ms timer while measuring.
    void tick();
    // Level values (Level units, 10 ms each) from the capture; kept only while measuring.
    void addLevel(int level);

    Step step() const { return m_step; }
    Outcome outcome() const { return m_outcome; }
    bool measuring() const { return m_measuring; }
    bool nextEnabled() const;
    bool recordEnabled() const { return m_step == Step::Speech && !m_measuring && !m_voiceMeasured; }
    int silenceLevel() const { return m_silence; }
    int speechLevel() const { return m_speech; }
    QString captureError() const { return m_captureError; }

    // The plain mean of the values, truncated; false when there are none.
    static bool meanLevel(const std::vector<int>& values, int& mean);
    // The verdict on a room level and a voice level.
    static Outcome judge(int silence, int speech);
    // The line sent to the progress server.
    static QString reportText(bool passed, int silence, int speech);

  private:
    bool beginMeasuring(int tickLimit);
    void finish(Outcome outcome);
    void notify() {
        if (changed) changed();
    }

    Step m_step = Step::Introduction;
    Outcome m_outcome = Outcome::None;
    bool m_measuring = false;
    bool m_voiceMeasured = false;
    int m_ticks = 0;
    int m_waitTicks = 0;
    int m_tickLimit = 0;
    int m_silence = 0;
    int m_speech = 0;
    std::vector<int> m_values;
    QString m_captureError;
};

}  // namespace varnolt
