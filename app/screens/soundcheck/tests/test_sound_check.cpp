// The sound check's steps and verdicts, fed level values directly. The capture is the edge:
// a hook that starts (or refuses to start) and records its stops.
#include <gtest/gtest.h>

#include <QStringList>

#include <vector>

#include "screens/soundcheck/SoundCheck.h"

namespace varnolt {
namespace {

struct CheckRun {
    SoundCheck check;
    bool captureWorks = true;
    int captureStarts = 0;
    int captureStops = 0;
    int savedSpeakPoint = -1;
    QStringList reports;

    CheckRun() {
        check.startCapture = [this](QString& error) {
            ++captureStarts;
            if (!captureWorks) error = QStringLiteral("no such device");
            return captureWorks;
        };
        check.stopCapture = [this] { ++captureStops; };
        check.saveSpeakPoint = [this](int level) { savedSpeakPoint = level; };
        check.report = [this](const QString& text) { reports << text; };
    }
    // One measurement: the values arrive, then the timer runs past its limit.
    void measure(const std::vector<int>& values) {
        for (int v : values) check.addLevel(v);
        for (int i = 0; i < 20 && check.measuring(); ++i) check.tick();
    }
    void run(const std::vector<int>& silence, const std::vector<int>& speech) {
        check.restart();
        check.next();
        if (check.measuring()) measure(silence);
        if (check.step() != SoundCheck::Step::Speech) return;
        check.recordVoice();
        if (check.measuring()) measure(speech);
    }
};

struct VerdictCase {
    const char* name;
    std::vector<int> silence;
    std::vector<int> speech;
    SoundCheck::Outcome outcome;
    int silenceLevel;
    int savedSpeakPoint;  // -1: nothing saved
};

TEST(SoundCheck, VerdictsAndTheSavedSpeakingLevel) {
    using O = SoundCheck::Outcome;
    const std::vector<VerdictCase> cases = {
        {"voice 16 over the room", {40, 40, 40}, {50, 56, 52}, O::Passed, 40, 55},
        {"voice exactly 15 over the room", {40, 40, 40}, {55, 41}, O::TooQuiet, 40, -1},
        {"voice quieter than the room", {40, 40}, {30, 35}, O::QuieterThanRoom, 40, -1},
        {"voice level with the room", {40}, {40}, O::QuieterThanRoom, 40, -1},
        // The room is the plain mean: (39 + 40 + 42) / 3 = 40, so 56 passes and saves 55.
        {"room is the plain mean", {39, 40, 42}, {56}, O::Passed, 40, 55},
        // A single value is its own mean (one less than the count would divide by zero).
        {"room of one value", {61}, {90}, O::Passed, 61, 76},
        // Truncated, not rounded: 121 / 2 = 60.
        {"room mean truncated", {60, 61}, {76}, O::Passed, 60, 75},
    };
    for (const VerdictCase& c : cases) {
        SCOPED_TRACE(c.name);
        CheckRun run;
        run.run(c.silence, c.speech);
        EXPECT_EQ(run.check.step(), SoundCheck::Step::Finished);
        EXPECT_EQ(run.check.outcome(), c.outcome);
        EXPECT_EQ(run.check.silenceLevel(), c.silenceLevel);
        EXPECT_EQ(run.savedSpeakPoint, c.savedSpeakPoint);
        ASSERT_EQ(run.reports.size(), 1);
        EXPECT_TRUE(run.reports[0].startsWith(c.outcome == O::Passed
                                                  ? QStringLiteral("Wizard result = True; ")
                                                  : QStringLiteral("Wizard result = False; ")));
        EXPECT_TRUE(run.reports[0].endsWith(QStringLiteral("silence = %1db, speech = %2db")
                                                .arg(c.silenceLevel)
                                                .arg(run.check.speechLevel())));
        EXPECT_EQ(run.captureStarts, 2);
        EXPECT_EQ(run.captureStops, 2);
    }
}

// A step that measured nothing, or could not start, ends the check as failed: it never goes on
// to the next step with a level that was not measured, and nothing is saved or reported.
TEST(SoundCheck, AFailedStepEndsTheCheckWithItsOwnOutcome) {
    using O = SoundCheck::Outcome;
    struct Case {
        const char* name;
        bool captureWorks;
        std::vector<int> silence;
        O outcome;
        int captureStarts;
    };
    const std::vector<Case> cases = {
        {"no values from the room", true, {}, O::NoSound, 1},
        {"the input cannot be opened", false, {40}, O::CaptureFailed, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckRun run;
        run.captureWorks = c.captureWorks;
        run.run(c.silence, {90});
        EXPECT_EQ(run.check.step(), SoundCheck::Step::Finished);
        EXPECT_EQ(run.check.outcome(), c.outcome);
        EXPECT_EQ(run.captureStarts, c.captureStarts);
        EXPECT_EQ(run.savedSpeakPoint, -1);
        EXPECT_TRUE(run.reports.isEmpty());
        EXPECT_FALSE(run.check.recordEnabled());
    }
    CheckRun failed;
    failed.captureWorks = false;
    failed.run({40}, {90});
    EXPECT_EQ(failed.check.captureError(), QStringLiteral("no such device"));

    // No voice values: failed as well, after a room that was measured.
    CheckRun silentVoice;
    silentVoice.run({40, 41}, {});
    EXPECT_EQ(silentVoice.check.outcome(), O::NoSound);
    EXPECT_EQ(silentVoice.savedSpeakPoint, -1);
}

// The buttons follow the steps: Next is off while measuring and during the voice step, Record
// only once per voice step; values outside a measurement are not counted.
TEST(SoundCheck, StepsAndButtons) {
    CheckRun run;
    SoundCheck& check = run.check;
    check.restart();
    EXPECT_TRUE(check.nextEnabled());
    EXPECT_FALSE(check.recordEnabled());
    check.addLevel(200);  // before any measurement: ignored
    check.next();
    EXPECT_EQ(check.step(), SoundCheck::Step::Silence);
    EXPECT_FALSE(check.nextEnabled());
    // Ticks before the input delivers its first sound do not count.
    for (int tick = 0; tick < SoundCheck::kNoSoundTickLimit; ++tick) check.tick();
    EXPECT_TRUE(check.measuring());
    for (int tick = 0; tick < SoundCheck::kSilenceTickLimit; ++tick) {
        check.addLevel(40);
        check.tick();
        EXPECT_TRUE(check.measuring()) << "tick " << tick;
    }
    check.tick();  // the fifth tick ends the room's measurement
    EXPECT_EQ(check.step(), SoundCheck::Step::Speech);
    EXPECT_EQ(check.silenceLevel(), 40);
    EXPECT_FALSE(check.nextEnabled());
    check.next();  // ignored: the voice step moves on by itself
    EXPECT_EQ(check.step(), SoundCheck::Step::Speech);
    EXPECT_TRUE(check.recordEnabled());
    check.addLevel(200);  // between measurements: ignored
    check.recordVoice();
    EXPECT_FALSE(check.recordEnabled());
    check.addLevel(70);
    for (int tick = 0; tick <= SoundCheck::kSpeechTickLimit; ++tick) check.tick();
    EXPECT_EQ(check.step(), SoundCheck::Step::Finished);
    EXPECT_EQ(check.speechLevel(), 70);
    EXPECT_EQ(check.outcome(), SoundCheck::Outcome::Passed);
    int left = 0;
    check.leave = [&left] { ++left; };
    EXPECT_TRUE(check.nextEnabled());
    check.next();
    EXPECT_EQ(left, 1);
    check.restart();
    EXPECT_EQ(check.step(), SoundCheck::Step::Introduction);
    EXPECT_EQ(check.outcome(), SoundCheck::Outcome::None);
}

}  // namespace
}  // namespace varnolt
