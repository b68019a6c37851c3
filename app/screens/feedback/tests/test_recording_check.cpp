// The check before scoring: made-up recordings with one fault each, and the fault it names.
#include <gtest/gtest.h>

#include <vector>

#include "TestSounds.h"
#include "screens/feedback/RecordingCheck.h"

namespace varnolt {

namespace {

using namespace testsounds;

// A spoken attempt in a room: room noise, the voice over the same noise, room noise again.
std::vector<qint16> attempt(double roomDbfs, double voiceDbfs, int voiceMs, int beforeMs = 400,
                            int afterMs = 800, double gain = 1.0) {
    // The voice is mixed over room noise of its own length, so the room stays under the speech;
    // attempt(-60, -20, 500) lasts 400 + 500 + 800 = 1700 ms.
    return join({room(roomDbfs, beforeMs, 1),
                 mix(voice(voiceDbfs, voiceMs, gain), room(roomDbfs, voiceMs, 2)),
                 room(roomDbfs, afterMs, 3)});
}

// Cases come in pairs just either side of a limit: a voice at -55 dBFS over a -85 dBFS room is
// TooQuiet while -48 passes, 15 dB over the room is TooNoisy while 22 dB passes, and 80 ms is
// TooShort while 160 ms passes.
TEST(RecordingCheck, NamesTheFirstProblemOfARecording) {
    struct Case {
        const char* name;
        std::vector<qint16> samples;
        RecordingProblem expected;
    } cases[] = {
        {"a word in an ordinary room", attempt(-60, -20, 500), RecordingProblem::None},
        {"a word in a silent room", attempt(-100, -20, 500), RecordingProblem::None},
        {"a sentence at the quietest level still scored", attempt(-70, -40, 1500),
         RecordingProblem::None},
        {"only the room", room(-60, 3000), RecordingProblem::NoSpeech},
        {"digital silence", room(-100, 3000), RecordingProblem::NoSpeech},
        {"overdriven eight times", attempt(-60, -20, 500, 400, 800, 8.0),
         RecordingProblem::Clipped},
        {"a whisper", attempt(-85, -55, 500), RecordingProblem::TooQuiet},
        {"quiet but still scored", attempt(-85, -48, 500), RecordingProblem::None},
        {"a voice 15 dB over the room", attempt(-40, -25, 500), RecordingProblem::TooNoisy},
        {"a voice 22 dB over the room", attempt(-42, -20, 500), RecordingProblem::None},
        {"an 80 ms blip", attempt(-60, -20, 80), RecordingProblem::TooShort},
        {"160 ms", attempt(-60, -20, 160), RecordingProblem::None},
        {"already speaking when it started", attempt(-60, -20, 500, 0),
         RecordingProblem::CutAtStart},
        {"still speaking when it stopped", attempt(-60, -20, 500, 400, 0),
         RecordingProblem::CutAtEnd},
    };
    // Measuring and judging are checked separately, so a failure prints the measured facts and
    // shows which one crossed its limit.
    for (const Case& c : cases) {
        const RecordingFacts facts =
            RecordingCheck::measure(c.samples.data(), qint64(c.samples.size()));
        EXPECT_EQ(RecordingCheck::judge(facts), c.expected)
            << c.name << ": room " << facts.roomDbfs << " dBFS, speech " << facts.speechDbfs
            << " dBFS from " << facts.speechStartMs << " to " << facts.speechEndMs
            << " ms, clipped " << facts.clippedSamples;
    }
}

TEST(RecordingCheck, MeasuresTheRoomTheSpeechAndItsLevel) {
    const std::vector<qint16> s = attempt(-60, -20, 500);
    const RecordingFacts facts = RecordingCheck::measure(s.data(), qint64(s.size()));
    EXPECT_EQ(facts.recordedMs, 1700);
    EXPECT_NEAR(facts.roomDbfs, -60.0, 0.5);
    EXPECT_NEAR(facts.speechDbfs, -20.0, 0.5);
    // Speech starts after the 400 ms of room and ends 500 ms later, at 900.
    EXPECT_EQ(facts.speechStartMs, 400);
    EXPECT_EQ(facts.speechEndMs, 900);
    EXPECT_EQ(facts.clippedSamples, 0);
}

}  // namespace

}  // namespace varnolt
