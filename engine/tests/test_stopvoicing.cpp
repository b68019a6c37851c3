// Stop voicing in a whole word: what is measured of a stop (the aspiration before the voice,
// the periodic share of its own frames) and the score that measurement gives the expected stop.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "stopvoicing.h"

using namespace lumerise;

namespace {

// A word as 2-ms frames: runs of silence, noise (audible, aperiodic) and voice (audible,
// periodic). Bounds are half-rate samples (44 per frame).
class Frames {
public:
    Frames& silence(int n) { return add(n, -80.0, 0.9); }
    Frames& noise(int n) { return add(n, -25.0, 0.8); }
    Frames& voice(int n) { return add(n, -10.0, 0.05); }
    // Periodic but well under the vowels: a voice bar, a nasal, a release's voiced tail.
    Frames& quietVoice(int n) { return add(n, -35.0, 0.05); }
    // Bound of the frame about to be added.
    int here() const { return int(level_.size()) * kStopFrame; }
    StopFrames build() const {
        StopFrames f;
        f.levelDb = Vec(level_.data(), int(level_.size()));
        f.periodic = Vec(periodic_.data(), int(periodic_.size()));
        f.floorDb = -60.0;
        f.voiceDb = -10.0;  // the vowels' level
        return f;
    }

private:
    Frames& add(int n, double level, double value) {
        for (int i = 0; i < n; ++i) {
            level_.push_back(level);
            periodic_.push_back(value);
        }
        return *this;
    }
    std::vector<double> level_, periodic_;
};

struct Word {
    StopFrames frames;
    int start, end, nextEnd;
    bool prevocalic;
};

// Stop at the word's start: `closureVoice` voiced frames before the burst, the burst and
// `aspiration` frames of noise, then the vowel's voice, of which the segmentation gives the
// stop the first `voiceInStop` frames.
Word initialStop(int closureVoice, int aspiration, int voiceInStop) {
    Frames f;
    f.voice(closureVoice);
    f.noise(2 + aspiration).voice(voiceInStop);
    const int end = f.here();
    f.voice(60);
    return {f.build(), 0, end, f.here(), true};
}

// Stop after a vowel at the word's end: closure (voiced or not) and a release.
Word finalStop(int closureVoice, int closureSilence) {
    Frames f;
    f.voice(60);
    const int start = f.here();
    f.voice(closureVoice).silence(closureSilence).noise(5);
    const int end = f.here();
    f.silence(10);
    return {f.build(), start, end, end, false};
}

// Stop between two vowels: a closure of 30 frames (voiced or silent), burst, aspiration,
// voice (as above).
Word medialStop(bool voicedClosure, int aspiration, int voiceInStop) {
    Frames f;
    f.voice(50);
    const int start = f.here();
    if (voicedClosure)
        f.voice(30);
    else
        f.silence(30);
    f.noise(2 + aspiration).voice(voiceInStop);
    const int end = f.here();
    f.voice(50);
    return {f.build(), start, end, f.here(), true};
}

double scoreOf(int code, const Word& w) {
    return stopVoicingScore(code, measureStop(w.frames, w.start, w.end, w.nextEnd, w.prevocalic));
}

}  // namespace

// Each word is said with one voicing; the stop of that voicing passes and its partner of the
// other voicing falls below the pass mark, at the word's start or between vowels.
TEST(StopVoicing, TheStopSaidPassesAndItsPartnerFails) {
    struct Case {
        const char* what;
        Word word;
        int said, partner;
    };
    const Case cases[] = {
        {"initial p, 40 ms of aspiration", initialStop(0, 20, 0), -21, -2},
        {"initial t, 30 ms of aspiration", initialStop(0, 15, 3), -23, -4},
        {"initial b, voice at the release", initialStop(0, 0, 8), -2, -21},
        {"initial g, voiced closure", initialStop(15, 0, 3), -6, -25},
        {"medial k, aspirated", medialStop(false, 20, 0), -5, -6},
        {"medial d, voiced closure", medialStop(true, 0, 5), -4, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_GE(scoreOf(c.said, c.word), kStopPassMark);
        EXPECT_LT(scoreOf(c.partner, c.word), kStopPassMark);
    }
}

// A person's b or g at a word's start often lags the voice by 15-25 ms; that is still voiced.
TEST(StopVoicing, AShortLagVoicedStopPasses) {
    for (int frames : {6, 8, 10}) {  // 16, 20 and 24 ms with the burst
        SCOPED_TRACE(frames);
        EXPECT_GE(scoreOf(-6, initialStop(0, frames, 3)), kStopPassMark);
    }
}

// At a word's end the stop's own voicing is all there is, and it does not tell the two apart
// reliably: such a stop is measured but left unjudged, whatever its closure holds.
TEST(StopVoicing, FinalStopsAreNotJudged) {
    struct Case {
        const char* what;
        Word word;
        double periodicShare;
    };
    const Case cases[] = {
        {"voiced closure", finalStop(25, 5), 25.0 / 35.0},
        {"silent closure", finalStop(0, 30), 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const StopMeasure m = measureStop(c.word.frames, c.word.start, c.word.end, c.word.nextEnd,
                                          c.word.prevocalic);
        EXPECT_FALSE(m.valid);
        EXPECT_NEAR(m.periodicShare, c.periodicShare, 1e-12);
        EXPECT_EQ(stopVoicingScore(-3, m), 100.0);
        EXPECT_EQ(stopVoicingScore(-4, m), 100.0);
    }
}

// A word-final stop's segment holding a vowel: one added after the stop, or the last vowel
// running on where the stop was left out. A closure, a release and a quiet voiced tail after
// it are a stop.
TEST(StopVoicing, AVowelWhereTheFinalStopShouldBeIsMeasured) {
    struct Case {
        const char* what;
        Frames frames;
        bool vowel;
    };
    Frames released, releaseVoiced, added, runOn;
    released.voice(60).silence(30).noise(10);
    releaseVoiced.voice(60).silence(30).noise(10).quietVoice(20);
    added.voice(60).silence(30).noise(5).voice(25);
    runOn.voice(60).voice(40);
    const Case cases[] = {
        {"closure and release", released, false},
        {"release with a quiet voiced tail", releaseVoiced, false},
        {"a vowel added after the release", added, true},
        {"the vowel running on, no stop", runOn, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int start = 60 * kStopFrame, end = c.frames.here();
        const double ms = trailingVowelMs(c.frames.build(), start, end);
        if (c.vowel)
            EXPECT_GE(ms, kTrailingVowelMs);
        else
            EXPECT_LT(ms, kTrailingVowelMs);
    }
}

// The vowels' level is read from the loud voiced frames, not pulled down by a long quieter voiced
// stretch (a nasal or a voice bar).
TEST(StopVoicing, TheVowelLevelIsTheLoudVoicedFrames) {
    const int loud = 150, quiet = 100;
    Vec half((loud + quiet) * kStopFrame);
    for (int i = 0; i < half.n; ++i)
        half[i] = (i < loud * kStopFrame ? 0.5 : 0.02) * std::sin(2.0 * M_PI * 150.0 * i / 22050.0);
    const Vec periodic((loud + quiet), 0.05);
    const StopFrames f = stopFrames(half, periodic);
    EXPECT_NEAR(f.voiceDb, f.levelDb[loud / 2], 1.5);  // frames hold no whole number of periods
    EXPECT_GT(f.voiceDb, f.levelDb[loud + quiet / 2] + 20.0);
}

// Word detection may start a word at its voice, leaving a voiceless stop no aspiration to
// measure; without periodic frames of its own the stop is not held to be voiced.
TEST(StopVoicing, AVoicelessStopCutToNothingIsNotCalledVoiced) {
    Frames f;
    f.noise(1);
    const int end = f.here();
    f.voice(60);
    const StopMeasure m = measureStop(f.build(), 0, end, f.here(), true);
    ASSERT_TRUE(m.valid);
    EXPECT_EQ(m.aspirationMs, 2.0);
    EXPECT_GE(stopVoicingScore(-21, m), kStopPassMark);
}

// Nothing to measure: no voice after a prevocalic stop, or a stop past the frames.
TEST(StopVoicing, NothingMeasuredScoresAsExpected) {
    Frames f;
    f.silence(5).noise(30).silence(5);
    const StopFrames frames = f.build();
    const StopMeasure noVoice = measureStop(frames, 0, 10 * kStopFrame, f.here(), true);
    EXPECT_FALSE(noVoice.valid);
    EXPECT_EQ(stopVoicingScore(-2, noVoice), 100.0);
    EXPECT_FALSE(measureStop(frames, f.here() + 100, f.here() + 200, f.here() + 300, false).valid);
}

TEST(StopVoicing, PartnersAndContinuants) {
    const int pairs[][2] = {{-1, -2}, {-21, -2}, {-2, -1}, {-3, -4}, {-23, -4},
                            {-4, -3}, {-5, -6}, {-25, -6}, {-6, -5}};
    for (const auto& p : pairs) {
        EXPECT_TRUE(isStopCode(p[0]));
        EXPECT_EQ(voicingPartner(p[0]), p[1]) << p[0];
    }
    for (int c : {-7, -11, -20, -35, 1})
        EXPECT_FALSE(isStopCode(c)) << c;
    for (int c : {1, 11, 17, -15, -16, -22, -24, -26, -27, -29, -31})
        EXPECT_TRUE(voicedContinuant(c)) << c;
    for (int c : {-1, -7, -13, -17, -35, -100})
        EXPECT_FALSE(voicedContinuant(c)) << c;
}
