#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "audio.h"
#include "generator.h"
#include "labels.h"
#include "phoneme_map.h"
#include "speechgen_tool.h"

namespace fs = std::filesystem;
using namespace varnolt::speechgen;

namespace {

// espeak-ng's data is part of the build machine; a CI run without it is a broken set-up.
#define REQUIRE_ESPEAK()                                                              \
    do {                                                                              \
        if (!espeakAvailable()) {                                                     \
            const char* ci = std::getenv("CI");                                       \
            if (ci && std::string(ci) == "true") FAIL() << "espeak-ng data missing";  \
            GTEST_SKIP() << "espeak-ng data missing";                                 \
        }                                                                             \
    } while (0)

std::vector<int> spokenCodes(const std::vector<Label>& labels) {
    std::vector<int> out;
    for (const Label& l : labels)
        if (l.code != kSilenceCode) out.push_back(l.code);
    return out;
}

// One word as the synthesiser reports it: the events carry the bare mnemonics, the transcript
// the same mnemonics with their stress marks (written here before a stressed vowel).
std::vector<Label> word(const std::vector<std::string>& mnemonics) {
    std::vector<SynthEvent> events{{EventKind::Word, 0, 0, ""}};
    std::string transcript;
    int64_t t = 100;
    for (const auto& m : mnemonics) {
        events.push_back({EventKind::Phoneme, t, 0, stripStress(m)});
        transcript += m;
        t += 1000;
    }
    events.push_back({EventKind::Phoneme, t, 0, "_:"});
    const std::vector<int> stress = stressOfEvents(events, transcript);
    EXPECT_EQ(stress.size(), events.size()) << transcript;
    Labelling lab = labelEvents(events, t, stress);
    applyContextCodes(lab.labels);
    return lab.labels;
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

// Every code the en-us voice can say comes out of the table or the context rules; the codes
// that are the engine's own states (closure) or never spoken stay out.
TEST(PhonemeMap, CoversTheSpokenInventoryAndReportsUnknownMnemonics) {
    std::set<int> produced;
    for (const std::string& m : knownMnemonics()) {
        const auto mapping = mapMnemonic(m);
        ASSERT_TRUE(mapping) << m;
        produced.insert(mapping->codes.begin(), mapping->codes.end());
    }
    // The context variants come from applyContextCodes (next test).
    for (int c : {-21, -23, -25, -28, -30, -32, -33}) produced.insert(c);
    for (int code = 1; code <= 17; ++code) EXPECT_TRUE(produced.count(code)) << code;
    for (int code = -34; code <= -1; ++code) EXPECT_TRUE(produced.count(code)) << code;

    EXPECT_EQ(mapMnemonic("'I")->codes, std::vector<int>{2});  // stress marks are not the name
    EXPECT_EQ(mapMnemonic("tS")->codes, std::vector<int>{-11});
    EXPECT_EQ(mapMnemonic("aI")->codes, std::vector<int>{14});
    EXPECT_EQ(mapMnemonic("A@")->codes, (std::vector<int>{6, -27}));
    EXPECT_EQ(mapMnemonic("n-")->codes, (std::vector<int>{11, -24}));
    EXPECT_TRUE(mapMnemonic("_:")->pause);
    EXPECT_FALSE(mapMnemonic("x"));  // the "loch" fricative: not a code of this accent
    EXPECT_FALSE(mapMnemonic(""));

    const std::vector<SynthEvent> events{{EventKind::Word, 0, 0, ""},
                                         {EventKind::Phoneme, 10, 0, "l"},
                                         {EventKind::Phoneme, 50, 0, "0"},
                                         {EventKind::Phoneme, 90, 0, "x"}};
    const Labelling lab = labelEvents(events, 120);
    EXPECT_EQ(lab.unknown, std::vector<std::string>{"x"});
    ASSERT_EQ(lab.labels.size(), 3u);
    EXPECT_EQ(lab.labels[2].code, 0);
}

TEST(PhonemeMap, ContextVariantsAndSplitSegments) {
    const struct {
        std::vector<std::string> mnemonics;
        std::vector<int> codes;
    } cases[] = {
        {{"p", "l", "'eI"}, {-21, -30, 13}},   // play
        {{"p", "r", "eI"}, {-21, -28, 13}},    // pray
        {{"s", "p", "I", "n"}, {-7, -1, 2, -24}},  // spin: no aspiration after s
        {{"k", "j", "u:", "t"}, {-25, -33, 9, -3}},  // cute
        {{"t", "w", "I", "n"}, {-23, -32, 2, -24}},  // twin
        {{"b", "O:", "l"}, {-2, 7, -31}},      // ball: dark l at the end
        {{"h", "E", "l", "p"}, {-17, 3, -31, -1}},  // help: dark l before a consonant
        {{"l", "I", "t#", "@L"}, {-29, 2, -20, 11, -31}},  // little
        {{"k", "A@"}, {-25, 6, -27}},          // car
        {{"a#", "t", "'a", "k"}, {11, -23, 4, -5}},      // attack: t opens the stressed syllable
        {{"@", "p", "r", "'u:", "v"}, {11, -21, -28, 9, -14}},  // approve: through the r
        {{"w", "'I", "n", "t", "3"}, {-15, 2, -24, -3, 12}},   // winter: unstressed after t
        {{"s", "'I", "s", "t", "3"}, {-7, 2, -7, -3, 12}},     // sister
        {{"r", "I#", "s", "t", "'o@"}, {-27, 2, -7, -3, 7, -27}},  // restore: not after s
    };
    for (const auto& c : cases) EXPECT_EQ(spokenCodes(word(c.mnemonics)), c.codes);

    // A transcript that does not match the events gives no stress, so no stressed-onset rule.
    const std::vector<SynthEvent> events{{EventKind::Word, 0, 0, ""},
                                         {EventKind::Phoneme, 10, 0, "a#"},
                                         {EventKind::Phoneme, 20, 0, "t"},
                                         {EventKind::Phoneme, 30, 0, "a"}};
    EXPECT_TRUE(stressOfEvents(events, "a#t'ak").empty());
    EXPECT_TRUE(stressOfEvents(events, "a#t'Q").empty());

    // A two-code mnemonic splits its segment without a gap; the r-coloured vowel keeps 60 %.
    const std::vector<Label> car = word({"k", "A@"});
    ASSERT_EQ(car.size(), 3u);  // the closing pause has no length and gives no label
    EXPECT_EQ(car[1].start, 1100);
    EXPECT_EQ(car[1].end, 1700);
    EXPECT_EQ(car[2].start, 1700);
    EXPECT_EQ(car[2].end, 2100);
}

TEST(Speech, ShipIsLabelledAsSaidInsideTheAudioAndShiftedByThePadding) {
    REQUIRE_ESPEAK();
    Options options;
    options.variation.enabled = false;
    for (const char* voice : {"en-us", "en-us+f3"}) {
        const UtteranceParams attackParams = drawParams(1, voice, "attack", 0, options);
        EXPECT_EQ(spokenCodes(makeUtterance("attack", attackParams, options).labels),
                  (std::vector<int>{11, -23, 4, -5}))
            << voice;

        const UtteranceParams p = drawParams(1, voice, "ship", 0, options);
        const Utterance u = makeUtterance("ship", p, options);
        EXPECT_EQ(spokenCodes(u.labels), (std::vector<int>{-9, 2, -1})) << voice;
        EXPECT_TRUE(u.unknown.empty());

        const int64_t pad = paddingSamples(options);
        EXPECT_EQ(pad, 13230);
        EXPECT_EQ(static_cast<int64_t>(u.pcm.size()), u.synthSamples * 2 + 2 * pad);
        int64_t previousEnd = pad;
        for (const Label& l : u.labels) {
            EXPECT_GE(l.start, previousEnd) << voice;
            EXPECT_LE(l.start, l.end);
            previousEnd = l.end;
        }
        EXPECT_LE(previousEnd, static_cast<int64_t>(u.pcm.size()) - pad);
        // The first phoneme event, moved to 44.1 kHz, plus the padding.
        for (const SynthEvent& e : u.events)
            if (e.kind == EventKind::Phoneme) {
                EXPECT_EQ(u.labels.front().start, e.sample * 2 + pad);
                break;
            }
        EXPECT_EQ(u.gender, std::string(voice) == "en-us" ? Gender::Male : Gender::Female);
    }
}

TEST(Speech, TheSameSeedGivesTheSameBytesAndAnotherSeedDiffers) {
    REQUIRE_ESPEAK();
    const fs::path root = fs::temp_directory_path() / ("speechgen_test_" + std::to_string(getpid()));
    const auto run = [&](const std::string& name, const std::string& seed) {
        std::ostringstream out, err;
        const int rc = runSpeechgen({"--out", (root / name).string(), "--seed", seed, "--voices",
                                     "en-us+m3,en-us+f3", "--count", "2", "--text", "ship"},
                                    out, err);
        EXPECT_EQ(rc, 0) << err.str();
    };
    run("a", "7");
    run("b", "7");
    run("c", "8");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root / "a")) names.push_back(e.path().filename());
    EXPECT_EQ(names.size(), 4u * 3u + 1u);
    for (const std::string& n : names)
        EXPECT_EQ(readFile(root / "a" / n), readFile(root / "b" / n)) << n;
    const std::string wav = "00001_en-us-f3_1.wav";
    EXPECT_NE(readFile(root / "a" / wav), readFile(root / "c" / wav));
    // Two takes of one voice differ too.
    EXPECT_NE(readFile(root / "a" / "00001_en-us-f3_0.wav"), readFile(root / "a" / wav));
    fs::remove_all(root);
}

TEST(PostProcess, ResamplingKeepsAToneAndTheNoiseFloorIsAtItsLevel) {
    Options options;
    options.variation.enabled = false;
    UtteranceParams p;
    p.noiseSeed = 3;
    std::vector<int16_t> tone(22050);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 1000.0 * i / 22050.0));
    double speechDb = 0, noiseDb = 0;
    const int64_t pad = paddingSamples(options);
    const std::vector<double> out =
        postProcess(tone, 22050, p, options, pad, pad + 44100, speechDb, noiseDb);
    ASSERT_EQ(out.size(), 44100u + 2 * pad);
    // Upward zero crossings over the middle half second: 500 of a 1 kHz tone.
    int crossings = 0;
    for (int64_t i = pad + 11025; i < pad + 33075; ++i)
        if (out[i - 1] < 0 && out[i] >= 0) ++crossings;
    EXPECT_NEAR(crossings, 500, 1);
    EXPECT_NEAR(speechDb, -3.0 - 3.01, 0.1);  // a sine peaking at -3 dBFS
    EXPECT_NEAR(noiseDb, -54.0, 1e-9);
    EXPECT_NEAR(rmsDb(out, 0, pad), -54.0, 1.0);
    EXPECT_NEAR(rmsDb(out, out.size() - pad, out.size()), -54.0, 1.0);

    // With variation the noise sits the drawn SNR below the speech.
    p.snrDb = 20;
    postProcess(tone, 22050, p, options, pad, pad + 44100, speechDb, noiseDb);
    EXPECT_NEAR(speechDb - noiseDb, 20.0, 1e-9);

    // Pink noise: exact level, repeatable by seed, different across seeds, more energy low.
    Rng a(5), b(5), c(6);
    const auto na = pinkNoise(44100, -40, a), nb = pinkNoise(44100, -40, b), nc = pinkNoise(44100, -40, c);
    EXPECT_NEAR(rmsDb(na, 0, na.size()), -40.0, 1e-9);
    EXPECT_EQ(na, nb);
    EXPECT_NE(na, nc);
    std::vector<double> high = na;
    butterworthHighPass(4000, 44100).run(high);
    EXPECT_LT(rmsDb(high, 0, high.size()), -40.0 - 6.0);
}
