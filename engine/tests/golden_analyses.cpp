// Golden analyses: a fixed set of recordings run through the real-time processor and the whole
// analysis with the trained models, compared with the results stored in golden_analyses.txt.
// Speed work on the engine must leave every result as it was; this program is the check.
//
//   lumerise_golden --models DIR --course DIR --golden FILE [--write]
//
// --models is the trained model folder (datafiles_dat), --course the built sample course (its
// words_dat holds the teacher recordings and word data). Without --write the results are
// compared with FILE and every difference is listed (exit 1); with --write FILE is replaced.
// The recordings are the teacher voices' own course recordings and espeak-ng voices the
// teachers do not use (held-out), saying words and sentences, plus minimal pairs and a word
// said against the wrong teacher word.
//
// Lines starting with '=' must match exactly (scores, codes, boundaries, counts, the processor's
// lags); lines starting with '~' hold tracks, compared within 1e-6 relative. After a change of
// the models, the course or this list, the file is rewritten with one command:
//   cmake --build build/default --target lumerise_golden_update
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine.h"
#include "processor.h"
#include "speech_fixture.h"
#include "testmodels.h"

using namespace lumerise;
namespace fs = std::filesystem;

namespace {

struct Case {
    const char* name;
    const char* voice;     // teacher voice whose word data (and recording) is used
    bool male;             // model set
    const char* key;       // teacher word key
    const char* recorded;  // course recording key, or nullptr
    const char* espeak;    // held-out voice saying `text`, when recorded is nullptr
    const char* text;
    const char* pair = nullptr;  // minimal-pair lesson
    int place = 0;
};

const Case kCases[] = {
    {"teacher-word", "Torvin", true, "airport", "airport", nullptr, nullptr},
    {"teacher-sentence", "Torvin", true, "the_train_station_is_near_the_hotel",
     "the_train_station_is_near_the_hotel", nullptr, nullptr},
    {"teacher-word-female", "Lessa", false, "journey", "journey", nullptr, nullptr},
    {"teacher-sentence-female", "Lessa", false, "do_you_have_a_larger_size",
     "do_you_have_a_larger_size", nullptr, nullptr},
    {"held-out-word", "Torvin", true, "ticket", nullptr, "en-gb+m3", "ticket"},
    {"held-out-sentence", "Torvin", true, "we_visited_the_old_museum", nullptr, "en-gb+m3",
     "We visited the old museum."},
    {"held-out-word-female", "Lessa", false, "vacation", nullptr, "en+f3", "vacation"},
    {"held-out-sentence-female", "Lessa", false, "i_paid_with_my_credit_card", nullptr, "en+f3",
     "I paid with my credit card."},
    {"wrong-word", "Torvin", true, "ticket", "hotel", nullptr, nullptr},
    {"pair-teacher", "Torvin", true, "pin", "pin", nullptr, nullptr, "Pin or fin", 1},
    {"pair-held-out", "Torvin", true, "fin", nullptr, "en-gb+m3", "fin", "Pin or fin", 2},
};

// Exact lines keep every bit; track lines need only what the 1e-6 comparison reads.
std::string num(double v, bool exact = true) {
    char buf[40];
    std::snprintf(buf, sizeof buf, exact ? "%.17g" : "%.9g", v);
    return buf;
}

void vecLine(std::ostream& out, char kind, const char* label, const Vec& v) {
    out << kind << ' ' << label << ' ' << v.n;
    for (double x : v) out << ' ' << num(x, kind == '=');
    out << '\n';
}

std::optional<std::vector<int16_t>> recordingOf(const Case& c, const std::string& course,
                                                std::string& why) {
    if (c.recorded) {
        const std::string path = course + "/words_dat/" + c.voice + "/" + c.recorded +
                                 (c.male ? "M" : "F") + ".wav";
        const auto w = speech::readWave16(path);
        if (!w || w->rate != speech::kRate) {
            why = "cannot read " + path + " (16-bit, 44100 Hz)";
            return std::nullopt;
        }
        return w->samples;
    }
    speech::WordOptions o;
    o.voice = c.espeak;
    o.padSeconds = 0.3;
    const auto w = speech::paddedWord(c.text, o);
    if (!w) {
        why = std::string("espeak-ng could not say \"") + c.text + "\" with " + c.espeak;
        return std::nullopt;
    }
    return w->samples;
}

// One case's results as text.
std::string analyse(const Case& c, const std::string& root, const std::string& course) {
    std::ostringstream out;
    out << "= case " << c.name << '\n';
    std::string why;
    const auto samples = recordingOf(c, course, why);
    if (!samples) throw std::runtime_error(why);

    corvane::Corvane rt;
    const auto count = static_cast<int32_t>(samples->size());
    rt.Init(speech::kRate, count);
    rt.AddSamples(samples->data(), count);
    rt.Flush();
    const int C = rt.FrameCount();
    AnalysisInput in;
    in.samples = Vec(count);
    for (int i = 0; i < count; ++i) in.samples[i] = (*samples)[std::size_t(i)];
    in.wordKey = c.key;
    in.frameValues = Vec(rt.FrameValues(), C);
    in.frameLags = IVec(rt.FrameLags(), C);
    in.candidates = Vec(rt.Candidates(), 6 * C);
    // The processor's frames in short: its lags exactly, its values as sums.
    long long lagSum = 0, candidateLagSum = 0;
    for (int v : in.frameLags) lagSum += v;
    double valueSum = 0.0, costSum = 0.0;
    for (int f = 0; f < C; ++f) {
        valueSum += in.frameValues[f];
        for (int k = 0; k < 3; ++k) {
            costSum += in.candidates[6 * f + 2 * k];
            candidateLagSum += std::lround(in.candidates[6 * f + 2 * k + 1]);
        }
    }
    out << "= frames " << C << " lag-sum " << lagSum << " candidate-lag-sum " << candidateLagSum
        << '\n';
    out << "~ frame-sums " << num(valueSum, false) << ' ' << num(costSum, false) << '\n';

    LumeriseEngine engine;
    if (!engine.LoadModels((root + "," + root + "out/").c_str(), c.male, c.voice))
        throw std::runtime_error("cannot load the models: " + engine.lastError);
    PairLesson pair;
    if (c.pair) {
        pair.isPair = true;
        pair.lessonNum = lessonNumFromName(c.pair);
        pair.PlaceInPair = placeInPairFromArg(c.place);
    }
    const bool ok = engine.runAnalysis(in, pair);
    const AnalysisResult& r = engine.result;
    out << "= ok " << ok << " message " << (ok ? "-" : r.message) << '\n';
    out << "= total " << num(r.totalScore) << '\n';
    out << "= phonemes " << r.phonScores.n << '\n';
    for (int i = 0; i < r.phonScores.n; ++i) {
        out << "= p " << num(r.phonScores[i]) << ' ' << (i < r.heardPhon.n ? r.heardPhon[i] : 0);
        for (const IMat* b : {&r.userBnd, &r.expBnd})
            for (int row = 0; row < 2; ++row)
                out << ' ' << (b->nrows == 2 && i < b->ncols ? (*b)[row][i] : -999);
        out << '\n';
    }
    out << "= vowels " << r.vowelTrackCount << '\n';
    for (int v = 0; v < r.userTracks.count(); ++v) {
        const Mat& m = r.userTracks[v];
        out << "= track " << v << ' ' << m.nrows << 'x' << m.ncols << '\n';
        for (int row = 0; row < m.nrows; ++row) vecLine(out, '~', "formant", Vec(m[row], m.ncols));
    }
    vecLine(out, '~', "user-loud", r.userLoud);
    vecLine(out, '~', "user-pitch", r.userPitch);
    vecLine(out, '=', "contrast", r.contrast);
    out << "~ gain " << num(r.normGain, false) << '\n';
    out << "= word " << num(r.wordStart) << ' ' << num(r.wordEnd) << '\n';
    return out.str();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (!l.empty() && l[0] != '#') out.push_back(l);
    return out;
}

bool close(double a, double b) {
    if (a == b || (std::isnan(a) && std::isnan(b))) return true;
    return std::fabs(a - b) <= 1e-6 * std::max(std::fabs(a), std::fabs(b));
}

// Where a tolerant line differs: the first differing value, or the length.
std::string trackDifference(const std::string& want, const std::string& got) {
    std::istringstream a(want), b(got);
    std::string ta, tb;
    a >> ta >> ta;  // kind, label
    b >> tb >> tb;
    if (ta != tb) return "label " + tb;
    for (int i = 0;; ++i) {
        const bool ha = static_cast<bool>(a >> ta), hb = static_cast<bool>(b >> tb);
        if (!ha && !hb) return "";
        if (ha != hb) return "length differs";
        if (!close(std::strtod(ta.c_str(), nullptr), std::strtod(tb.c_str(), nullptr)))
            return "value " + std::to_string(i - 1) + ": " + ta + " -> " + tb;
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string models, course, golden;
    bool write = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--write") write = true;
        else if (i + 1 < argc && a == "--models") models = argv[++i];
        else if (i + 1 < argc && a == "--course") course = argv[++i];
        else if (i + 1 < argc && a == "--golden") golden = argv[++i];
        else {
            std::cerr << "usage: lumerise_golden --models DIR --course DIR --golden FILE [--write]\n";
            return 2;
        }
    }
    if (models.empty() || course.empty() || golden.empty()) {
        std::cerr << "usage: lumerise_golden --models DIR --course DIR --golden FILE [--write]\n";
        return 2;
    }
    if (!speech::espeakAvailable()) {
        std::cerr << speech::kEspeakMissing << '\n';
        return 2;
    }
    TempDir dir("lumerise_golden");
    const std::string root = dir.path();
    fs::create_directory_symlink(fs::absolute(models), root + "datafiles_dat");
    fs::create_directory_symlink(fs::absolute(course) / "words_dat", root + "words_dat");
    fs::create_directory(root + "out");

    std::string results =
        "# Results of lumerise_golden (engine/tests/golden_analyses.cpp); rewrite with\n"
        "#   cmake --build build/default --target lumerise_golden_update\n";
    try {
        for (const Case& c : kCases) results += analyse(c, root, course);
    } catch (const std::exception& e) {
        std::cerr << "lumerise_golden: " << e.what() << '\n';
        return 2;
    }

    if (write) {
        std::ofstream f(golden, std::ios::binary | std::ios::trunc);
        f << results;
        if (!f) {
            std::cerr << "lumerise_golden: cannot write " << golden << '\n';
            return 2;
        }
        std::cout << "wrote " << golden << '\n';
        return 0;
    }

    std::ifstream f(golden, std::ios::binary);
    if (!f) {
        std::cerr << "lumerise_golden: cannot read " << golden << '\n';
        return 2;
    }
    const std::string stored((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const std::vector<std::string> want = lines(stored), got = lines(results);
    int differences = 0;
    std::string where = "(start)";
    for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
        const std::string w = i < want.size() ? want[i] : "(missing)";
        const std::string g = i < got.size() ? got[i] : "(missing)";
        if (g.rfind("= case ", 0) == 0) where = g.substr(7);
        std::string diff;
        if (w.empty() || g.empty() || w[0] != g[0]) diff = w != g ? "line differs" : "";
        else if (w[0] == '~') diff = trackDifference(w, g);
        else if (w != g) diff = "line differs";
        if (diff.empty()) continue;
        ++differences;
        std::cout << where << ": " << diff << "\n  want: " << w.substr(0, 160)
                  << "\n  got:  " << g.substr(0, 160) << '\n';
    }
    if (differences > 0) {
        std::cout << differences << " line(s) differ from " << golden
                  << ".\nA change of the models or the course: rewrite the file with\n"
                     "  cmake --build build/default --target lumerise_golden_update\n";
        return 1;
    }
    std::cout << "all results match " << golden << '\n';
    return 0;
}
