#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <cstdlib>

#include "acoustics.h"
#include "audio.h"
#include "generator.h"
#include "phoneme_map.h"

using namespace varnolt::speechgen;

namespace {

#define REQUIRE_ESPEAK()                                                              \
    do {                                                                              \
        if (!espeakAvailable()) {                                                     \
            const char* ci = std::getenv("CI");                                       \
            if (ci && std::string(ci) == "true") FAIL() << "espeak-ng data missing";  \
            GTEST_SKIP() << "espeak-ng data missing";                                 \
        }                                                                             \
    } while (0)

// Acoustic variation that only scales the formants: no room, colouring or clipping, and the
// noise far below the speech, so the speech's own start and end can be seen in the samples.
Options scalingOnly(double scale) {
    Options o;
    o.variation.enabled = false;
    o.acoustics.enabled = true;
    o.acoustics.formantLo = o.acoustics.formantHi = scale;
    o.acoustics.reverbChance = 0.0;
    o.acoustics.micChance = 0.0;
    o.acoustics.speakerChance = 0.0;
    o.acoustics.clipChance = 0.0;
    o.acoustics.snrLo = o.acoustics.snrHi = 60.0;
    o.acoustics.peakLo = o.acoustics.peakHi = -6.0;
    return o;
}

// First and last sample whose 5-ms RMS is within 30 dB of the loudest.
std::pair<int64_t, int64_t> audibleSpan(const std::vector<int16_t>& pcm) {
    const size_t w = 220;
    std::vector<double> rms;
    for (size_t i = 0; i + w <= pcm.size(); i += w) {
        double s = 0.0;
        for (size_t k = i; k < i + w; ++k) s += double(pcm[k]) * pcm[k];
        rms.push_back(std::sqrt(s / double(w)));
    }
    double top = 0.0;
    for (double v : rms) top = std::max(top, v);
    int64_t first = -1, last = -1;
    for (size_t j = 0; j < rms.size(); ++j)
        if (rms[j] > top * 0.0316) {
            if (first < 0) first = int64_t(j * w);
            last = int64_t((j + 1) * w);
        }
    return {first, last};
}

}  // namespace

// A formant-scaled utterance is shorter by the scale, and its labels move with it: they still
// bound the audible speech (a label left on the synthesiser's own rate would end about 100 ms
// after the speech does). The same parameters give the same samples.
TEST(Acoustics, FormantScalingKeepsTheLabelsOnTheSpeechAndIsRepeatable) {
    REQUIRE_ESPEAK();
    const auto said = [](double scale) {
        const Options o = scalingOnly(scale);
        return makeUtterance("seashell", drawParams(3, "en-us", "seashell", 0, o), o);
    };
    const Utterance plain = said(1.0), high = said(1.2), low = said(0.85);
    for (const Utterance* u : {&plain, &high, &low}) {
        int64_t first = -1, last = -1;
        for (const Label& l : u->labels) {
            if (l.code == kSilenceCode) continue;
            if (first < 0) first = l.start;
            last = l.end;
        }
        const auto [a, b] = audibleSpan(u->pcm);
        EXPECT_NEAR(double(a), double(first), 0.03 * kOutputRate);
        EXPECT_NEAR(double(b), double(last), 0.05 * kOutputRate);
    }
    const double pad = 2.0 * paddingSamples(scalingOnly(1.0));
    EXPECT_NEAR((double(high.pcm.size()) - pad) / (double(plain.pcm.size()) - pad), 1.0 / 1.2, 0.02);
    EXPECT_NEAR((double(low.pcm.size()) - pad) / (double(plain.pcm.size()) - pad), 1.0 / 0.85, 0.03);
    EXPECT_EQ(said(1.2).pcm, high.pcm);
}

// With every kind of variation on, an utterance is the same sample for sample when made again,
// the labels lie inside the audio, and turning the acoustic variation on leaves the plain
// variation's draws (voice settings, filters) as they were.
TEST(Acoustics, FullVariationIsRepeatableAndKeepsThePlainDraws) {
    REQUIRE_ESPEAK();
    Options plain;
    Options full;
    full.acoustics.enabled = true;
    full.acoustics.reverbChance = 1.0;
    full.acoustics.clipChance = 1.0;
    full.acoustics.formantLo = 0.9;
    full.acoustics.formantHi = 1.1;
    for (int take = 0; take < 4; ++take) {
        const UtteranceParams a = drawParams(5, "en-us+f2", "measure", take, full);
        const UtteranceParams b = drawParams(5, "en-us+f2", "measure", take, plain);
        EXPECT_EQ(a.synth.rate, b.synth.rate);
        EXPECT_EQ(a.highPassHz, b.highPassHz);
        EXPECT_EQ(a.noiseSeed, b.noiseSeed);
        const Utterance u1 = makeUtterance("measure", a, full);
        const Utterance u2 = makeUtterance("measure", a, full);
        EXPECT_EQ(u1.pcm, u2.pcm) << take;
        EXPECT_EQ(u1.labels.size(), u2.labels.size());
        for (const Label& l : u1.labels) EXPECT_LE(l.end, int64_t(u1.pcm.size()));
        // Clipped: the loudest samples sit at full scale.
        int16_t top = 0;
        for (int16_t v : u1.pcm) top = std::max<int16_t>(top, int16_t(std::abs(int(v))));
        EXPECT_GE(top, 32766) << take;
    }
}

// The convolution is the plain sum it stands for; the room keeps its direct sound at time 0
// (so nothing moves) with the reverberant energy where it was asked to be.
TEST(Acoustics, RoomResponseAndConvolution) {
    Rng rng(9);
    std::vector<double> x(1000), h(37);
    for (double& v : x) v = rng.uniform(-1.0, 1.0);
    for (double& v : h) v = rng.uniform(-1.0, 1.0);
    const std::vector<double> y = convolve(x, h);
    ASSERT_EQ(y.size(), x.size());
    for (size_t n : {size_t(0), size_t(5), size_t(36), size_t(500), size_t(999)}) {
        double s = 0.0;
        for (size_t k = 0; k < h.size() && k <= n; ++k) s += h[k] * x[n - k];
        EXPECT_NEAR(y[n], s, 1e-9) << n;
    }
    for (double direct : {-2.0, 6.0, 12.0}) {
        const std::vector<double> r = roomResponse(0.5, direct, 44100.0, 4);
        double tail = 0.0;
        for (size_t i = 1; i < r.size(); ++i) tail += r[i] * r[i];
        EXPECT_NEAR(r[0], 1.0, 0.05);
        EXPECT_NEAR(10.0 * std::log10(r[0] * r[0] / tail), direct, 0.5) << direct;
    }
}

// Every noise kind comes out at the level asked for.
TEST(Acoustics, EveryNoiseKindHasItsLevel) {
    for (int k = 0; k < kNoiseKinds; ++k) {
        Rng rng(11 + k);
        const std::vector<double> n = makeNoise(NoiseKind(k), 44100, -37.0, 44100.0, rng);
        EXPECT_NEAR(rmsDb(n, 0, n.size()), -37.0, 0.01) << k;
    }
}
