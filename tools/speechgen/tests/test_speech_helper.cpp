// The speech helper: what a helper's child says must be byte for byte what a child forked from
// the caller says (the trained models depend on it), one helper must serve many utterances
// without carrying state from one to the next, several threads may share the helpers, and a
// helper that is missing, dies or gets a bad request must give an error, never end the caller.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "espeak_voice.h"
#include "flite_voice.h"
#include "speech_helper.h"
#include "speech_request.h"

using namespace varnolt::speechgen;
using varnolt::tools::ChildRun;

namespace {

SpeechRequest espeak(const std::string& text, const std::string& voice, int pitch = 50) {
    SpeechRequest r{SpeechEngine::Espeak, text, {}};
    r.settings.voice = voice;
    r.settings.pitch = pitch;
    r.settings.rate = 160;
    r.settings.range = 70;
    return r;
}

SpeechRequest flite(const std::string& text, const std::string& voice) {
    SpeechRequest r{SpeechEngine::Flite, text, {}};
    r.settings.voice = voice;
    r.settings.pitch = 40;
    r.settings.rate = 190;
    return r;
}

std::vector<SpeechRequest> requestsHere() {
    std::vector<SpeechRequest> out;
    if (espeakAvailable()) {
        out.push_back(espeak("ship", "en-us"));
        out.push_back(espeak("the cheap sheep", "en-us+f3", 62));
        out.push_back(espeak("[[S'Ip]]", "en-us+m4"));
    }
    if (fliteAvailable()) {
        out.push_back(flite("thin", "flite:rms"));
        out.push_back(flite("a red kettle", "flite:slt"));
    }
    return out;
}

// This test program itself, started as a helper, as every program with the library is.
std::string helperProgram() {
    return "/proc/self/exe";
}

}  // namespace

TEST(SpeechHelper, SaysEveryUtteranceAsAChildOfTheCallerWouldAndRepeatsIt) {
    const std::vector<SpeechRequest> requests = requestsHere();
    if (requests.empty()) GTEST_SKIP() << "neither espeak-ng nor flite here";
    SpeechHelperPool pool(helperProgram());
    for (int round = 0; round < 2; ++round) {
        // The second round goes to the same helper: nothing of the first may carry over.
        for (const SpeechRequest& r : requests) {
            const ChildRun here = runSpeechHere(r);
            const ChildRun helped = pool.run(r);
            ASSERT_TRUE(here.succeeded()) << r.text << ": " << here.error;
            ASSERT_TRUE(helped.succeeded()) << r.text << ": " << helped.error;
            EXPECT_GT(helped.out.size(), 1000u) << r.text;
            EXPECT_TRUE(helped.out == here.out) << r.settings.voice << " \"" << r.text << "\"";
        }
    }
}

TEST(SpeechHelper, ThreadsSharingThePoolGetTheirOwnUtterances) {
    const std::vector<SpeechRequest> requests = requestsHere();
    if (requests.empty()) GTEST_SKIP() << "neither espeak-ng nor flite here";
    SpeechHelperPool pool(helperProgram());
    std::vector<std::string> expected;
    for (const SpeechRequest& r : requests) expected.push_back(runSpeechHere(r).out);

    // Each thread says every request, starting at a different one, so the helpers are busy
    // with different utterances at the same time.
    constexpr int kThreads = 3;
    std::vector<std::vector<std::string>> got(kThreads, std::vector<std::string>(requests.size()));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (size_t k = 0; k < requests.size(); ++k) {
                const size_t i = (k + static_cast<size_t>(t)) % requests.size();
                got[t][i] = pool.run(requests[i]).out;
            }
        });
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t)
        for (size_t i = 0; i < requests.size(); ++i)
            EXPECT_TRUE(got[t][i] == expected[i]) << "thread " << t << ", " << requests[i].text;
}

TEST(SpeechHelper, FailuresAreErrorsAndTheHelperServesOn) {
    if (!espeakAvailable()) GTEST_SKIP() << "espeak-ng data missing";
    SpeechHelperPool pool(helperProgram());

    // A request its helper cannot prepare, then one it can: the same helper answers both.
    const ChildRun unknown = pool.run(flite("ship", "flite:nobody"));
    EXPECT_FALSE(unknown.succeeded());
    EXPECT_NE(unknown.error.find("flite"), std::string::npos) << unknown.error;
    const ChildRun noVoice = pool.run(espeak("ship", "xx-no-such-voice"));
    EXPECT_TRUE(noVoice.started);  // the child reports the unknown voice in its reply
    EXPECT_TRUE(pool.run(espeak("ship", "en-us")).succeeded());

    // Helpers that never answer: a program that ends at once (the request's write may then
    // fail; it must not raise SIGPIPE here) and one that is not there.
    struct Case {
        const char* program;
        const char* reason;
    };
    const Case cases[] = {
        {"/bin/true", "ended without an answer"},
        {"/nonexistent/varnolt-program", "cannot run"},
    };
    for (const Case& c : cases) {
        SpeechHelperPool broken(c.program);
        for (int i = 0; i < 2; ++i) {
            const ChildRun run = broken.run(espeak("ship", "en-us"));
            EXPECT_FALSE(run.started) << c.program;
            EXPECT_NE(run.error.find(c.reason), std::string::npos) << run.error;
        }
    }
}

// Every frame cut short, and one with a byte too many, is refused rather than read past its end.
TEST(SpeechRequestFrames, RoundTripAndEveryCutFrameIsRefused) {
    const SpeechRequest request = flite("it's \"quoted\"\n", "flite:awb");
    const std::string bytes = encodeRequest(request);
    const auto back = decodeRequest(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->engine, SpeechEngine::Flite);
    EXPECT_EQ(back->text, request.text);
    EXPECT_EQ(back->settings.voice, request.settings.voice);
    EXPECT_EQ(back->settings.pitch, 40);
    EXPECT_EQ(back->settings.rate, 190);
    for (size_t n = 0; n < bytes.size(); ++n)
        EXPECT_FALSE(decodeRequest(bytes.substr(0, n)).has_value()) << n;
    EXPECT_FALSE(decodeRequest(bytes + "x").has_value());
    std::string badEngine = bytes;
    badEngine[0] = 9;
    EXPECT_FALSE(decodeRequest(badEngine).has_value());

    ChildRun run;
    run.started = true;
    run.exitCode = 3;
    run.signal = 0;
    run.out = std::string("\0\1binary\xff", 9);
    run.err = "warning";
    const std::string runBytes = encodeRun(run);
    const auto runBack = decodeRun(runBytes);
    ASSERT_TRUE(runBack.has_value());
    EXPECT_TRUE(runBack->started);
    EXPECT_EQ(runBack->exitCode, 3);
    EXPECT_EQ(runBack->out, run.out);
    EXPECT_EQ(runBack->err, run.err);
    for (size_t n = 0; n < runBytes.size(); ++n)
        EXPECT_FALSE(decodeRun(runBytes.substr(0, n)).has_value()) << n;
}
