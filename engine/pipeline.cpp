// The analysis pipeline: one recording and its real-time pitch data become the full result.
// The signal is normalised, the utterance found and cut out, written as the learner's working
// recording, and handed to the phoneme analysis; the learner's loudness and pitch tracks are
// finished here. No error leaves the pipeline: every one becomes the failure result.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>
#include <new>
#include <sstream>
#include <string>
#include <utility>

#include "rounding.h"
#include "datafiles.h"
#include "driver.h"
#include "engine.h"
#include "errors.h"
#include "frontend.h"
#include "pitch.h"
#include "worddetect.h"

namespace lumerise {

namespace {


bool inList(int c, std::initializer_list<int> list) {
    return std::find(list.begin(), list.end(), c) != list.end();
}

// A teacher word load from the voice's folder, repeated in the partner voice's folder when the
// voice's folder lacks it.
template <class Load>
int loadWithPartner(const LumeriseEngine& e, Load load) {
    if (load(e.wordFolder(e.voiceIndex)) == 1) return 1;
    return load(e.wordFolder(partnerVoice(e.voiceIndex)));
}

// The codes given to word detection and the detection flag, by the lesson.
void detectionCodes(const PairLesson& pair, IVec& codes, bool& flag) {
    const int n = codes.n;
    if (!pair.isPair) {
        flag = n != 1;
        return;
    }
    const int L = pair.lessonNum;
    if (inList(L, {1, 6, 22})) {
        if (n > 0) codes[0] = -13;
        flag = false;
    } else if (inList(L, {2, 7, -100})) {
        if (n > 0) codes[0] = -14;
        flag = false;
    } else if (inList(L, {4, 18}) && pair.PlaceInPair == 0) {
        IVec wider(n + 1);
        wider[0] = -18;
        for (int i = 0; i < n; ++i) wider[i + 1] = codes[i];
        codes = std::move(wider);
        flag = true;
    } else if (inList(L, {9, 11, 14, 24}) && pair.pairArg >= 2) {
        if (n > 0) codes[n - 1] = -2;
        flag = false;
    } else {
        flag = n != pair.pairArg + 1;
    }
}

// The trimmed recording goes to a temporary name first, so the working recording is either the
// previous one or a complete new one, never a partial file.
void writeWorkingRecording(const LumeriseEngine& e, const Vec& x) {
    const std::string path = e.outputDir + e.waveName;
    const std::string temp = path + ".part";
    if (!writeWave(x, e.sampleRate, temp) || std::rename(temp.c_str(), path.c_str()) != 0)
        std::remove(temp.c_str());
}

void setFailure(AnalysisResult& r, const PairLesson& pair, const char* text) {
    r.totalScore = -1.0;
    r.phonScores = Vec(1, -1.0);
    r.heardPhon = IVec(1, -100);
    r.expBnd = IMat(2, 1, -100);
    r.userBnd = IMat(2, 1, -100);
    if (pair.isPair) r.contrast = Vec(1, 0.0);
    r.message = text;
}

template <class T>
std::string numberText(const char* label, T value) {
    std::ostringstream s;
    s << label << value;
    return s.str();
}

bool run(LumeriseEngine& engine, const AnalysisInput& in, PairLesson& pair) {
    const std::clock_t started = std::clock();
    AnalysisResult& r = engine.result;
    const double fs = engine.sampleRate;

    // 2: inputs.
    const int nSamples = in.samples.n;
    if (nSamples == 0) raise("Input zero size in lumerise.");
    const int C = in.frameValues.n;
    if (in.candidates.n / 6 != C || in.frameLags.n != C) raise("Inputs incorrect size in lumerise.");

    // 3: the pitch candidates as two 3 x C matrices.
    Mat candValues;
    IMat candLags;
    candidateMatrices(in.candidates, engine.maleModels, candValues, candLags);

    // 4-5: a whole number of 20-ms blocks, scaled and centred; equal loudness.
    const int N = static_cast<int>(std::floor(nSamples * 50.0 / fs) * fs * 0.02);
    Vec x(N);
    {
        long double total = 0.0L;
        for (int i = 0; i < N; ++i) {
            x[i] = in.samples[i] / 32768.0;
            total += x[i];
        }
        const double mean = N > 0 ? static_cast<double>(total / N) : 0.0;
        for (int i = 0; i < N; ++i) x[i] -= mean;
    }
    Vec spNorm(N), loudness;
    equalLoudness(engine, x, spNorm, loudness);

    // 6-7: the teacher's word.
    const std::string& key = in.wordKey;
    IMat phon;
    loadWithPartner(engine, [&](const std::string& f) { return loadIntMatrix(f, key, "phoneme", phon); });
    Vec teacherPitch, teacherLoud;
    loadWithPartner(engine, [&](const std::string& f) { return loadVector(f, key, "pitch", teacherPitch); });
    loadWithPartner(engine, [&](const std::string& f) { return loadVector(f, key, "loud", teacherLoud); });
    r.teacherLoud = std::move(teacherLoud);
    r.teacherPitch = std::move(teacherPitch);
    if (phon.nrows < 1 || phon.ncols < 2)
        raise("No data, or data incorrect format in : " +
              dataFileName(engine.wordFolder(engine.voiceIndex), key, "phoneme"));
    IVec codes(phon[0], phon.ncols - 1);

    // 8-9: word detection.
    bool flag = true;
    detectionCodes(pair, codes, flag);
    std::array<int, 2> wordBnd{}, voicBnd{}, pauseBnd{};
    Vec diag;
    Mat stay;
    const bool found = wrdDtViterbi(engine, loudness, in.frameValues, codes, flag, x, wordBnd,
                                    voicBnd, pauseBnd, diag, stay);
    int V = wordBnd[0], U = wordBnd[1];
    if (!found || U - V <= 359) raise("Word detection failed.");

    // 10-12: the utterance, cut and normalised.
    const int Vs = std::max(voicBnd[0] - V, 1);
    const int Ve = voicBnd[1] - V;
    if (4 * U > N) U = N / 4;
    truncate(spNorm, 4 * V - 1, 4 * U - 1);
    truncate(x, 4 * V - 1, 4 * U - 1);
    {
        double mean = 0.0;
        for (double v : x) mean += v;
        mean /= x.n;
        double peak = 0.0;
        for (double& v : x) {
            v -= mean;
            peak = std::max(peak, std::fabs(v));
        }
        if (!(peak > 0.0)) raise("Word detection failed.");
        for (double& v : x) v /= peak;
        r.normGain = peak;
    }

    // 13-14: the working recording, then the high-passed utterance.
    writeWorkingRecording(engine, x);
    Vec h(x.n);
    filter(engine.models.hpfNum, engine.models.hpfDen, x, h);

    // 15: the real-time data over the utterance.
    const int f1 = std::max(roundHalfUp(V / 22.0) - 1, 1) - 1;
    const int f2 = std::min(roundHalfUp(U / 22.0) - 1, C) - 1;
    Vec frameValues(in.frameValues);
    IVec frameLags(in.frameLags);
    truncate(frameValues, f1, f2);
    truncate(frameLags, f1, f2);
    truncate(candValues, f1, f2);
    truncate(candLags, f1, f2);

    // 16: the phoneme analysis.
    sentenceSplit(engine, h, spNorm, Vs, Ve, key, frameValues, frameLags, candValues, candLags,
                  pair, r);

    // 17: floors of the handed-out scores and codes.
    for (double& s : r.phonScores) s = std::max(s, 20.0);
    if (!(r.totalScore > 20.0)) r.totalScore = 20.0;
    for (int& c : r.heardPhon)
        if (c == 0) c = -100;

    // 18: the learner's loudness over the utterance, at most 25 dB of range, smoothed.
    const int l1 = std::max(roundHalfUp(4.0 * V / 441.0) - 1, 1) - 1;
    // The track has one value per 10 ms; its end bounds the cut as well.
    const int l2 = std::min({roundHalfUp(4.0 * U / 441.0) - 1, C, loudness.n}) - 1;
    Vec loud(loudness);
    truncate(loud, l1, l2);
    double top = loud[0];
    for (double v : loud) top = std::max(top, v);
    for (double& v : loud) v = std::max(v, top - 25.0);
    const double bCoef[] = {0.16};
    const double aCoef[] = {1.0, -1.2, 0.36};
    Vec smooth(loud.n);
    filtfilt(Vec(bCoef, 1), Vec(aCoef, 3), loud, smooth);
    r.userLoud = std::move(smooth);

    // 19-20: pitch limits and the utterance's place in the recording.
    for (double& p : r.userPitch) p = std::clamp(p, 70.0, 320.0);
    r.wordStart = 4.0 * V - 1.0;
    r.wordEnd = 4.0 * U - 1.0;

    // 21-22.
    const double seconds = (std::clock() - started) * 1000.0 / CLOCKS_PER_SEC * 0.001;
    trace(numberText("lumerise time (s): ", seconds));
    trace(numberText("totalScore: ", r.totalScore));
    r.userBndValues = Mat(2, r.userBnd.ncols);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < r.userBnd.ncols; ++j) r.userBndValues[i][j] = r.userBnd[i][j];
    r.heardPhonValues = Vec(r.heardPhon.n);
    for (int i = 0; i < r.heardPhon.n; ++i) r.heardPhonValues[i] = r.heardPhon[i];
    return true;
}

}  // namespace

bool lumerise(LumeriseEngine& engine, const AnalysisInput& input, const PairLesson& pair) {
    PairLesson lesson = pair;
    const char* text = nullptr;
    std::string owned;
    try {
        return run(engine, input, lesson);
    } catch (const std::bad_alloc&) {
        text = kBadAllocText;
    } catch (const std::exception& e) {
        try {
            owned = e.what();
            text = owned.c_str();
        } catch (...) {
            text = kBadAllocText;
        }
    } catch (...) {
        text = "Unknown error in lumerise.";
    }
    try {
        setFailure(engine.result, pair, text);
    } catch (...) {
        // Memory is gone: keep at least the score and the text (short, so no allocation).
        engine.result.totalScore = -1.0;
    }
    return false;
}

}  // namespace lumerise
