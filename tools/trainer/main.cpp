// varnolt-train-models: trains the engine's model files from synthesised speech.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <vector>
#include <iostream>
#include <string>

#include "pair_files.h"
#include "trainer.h"

#ifndef VARNOLT_TRAINER_WORDS
// The default word list, which a build can replace by defining this macro and a run can replace
// with --words.
#define VARNOLT_TRAINER_WORDS "words.txt"
#endif

namespace {

void usage(std::ostream& out) {
    out << "usage: varnolt-train-models --out DIR [--seed N] [--jobs N] [--words FILE] "
           "[--max-words N]\n"
           "       varnolt-train-models --held-out-report FILE | --high-pass-report FILE |\n"
           "                            --pair-files\n"
           "                            [--models DIR] [--seed N] [--jobs N]\n"
           "  Trains every model file of the engine from synthesised speech of the training\n"
           "  voices and writes them under DIR/datafiles_dat/ (shared, Male/, Female/).\n"
           "  --held-out-report writes the classifier's frame accuracy per sound on held-out\n"
           "  voices for the models in DIR (after training them when --out is given);\n"
           "  --high-pass-report the formant tracker's error on synthetic vowels by the corner\n"
           "  of the utterance high-pass; --pair-files fits the minimal-pair files (shChDiscr,\n"
           "  ffth, ffthall) again for the models in DIR, as the training does last.\n";
}

// Accepts only a non-empty string that strtoll consumes to its end, so "12x" and "" both fail.
bool parseInt(const char* s, long long& v) {
    char* end = nullptr;
    v = std::strtoll(s, &end, 10);
    return end && *end == '\0' && end != s;
}

}  // namespace

int main(int argc, char** argv) {
    varnolt::trainer::TrainOptions o;
    o.wordList = VARNOLT_TRAINER_WORDS;
    std::string reportPath, modelsDir, cornerPath;
    bool pairFiles = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the following argument as this option's value and advances i past it, so the loop
        // does not read the value as an option; when the value is missing it exits with status 2.
        auto next = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::cerr << a << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        long long v = 0;
        if (a == "--help" || a == "-h") {
            usage(std::cout);
            return 0;
        } else if (a == "--out") {
            o.outDir = next();
        } else if (a == "--held-out-report") {
            reportPath = next();
        } else if (a == "--high-pass-report") {
            cornerPath = next();
        } else if (a == "--pair-files") {
            pairFiles = true;
        } else if (a == "--models") {
            modelsDir = next();
        } else if (a == "--words") {
            o.wordList = next();
        } else if (a == "--seed" || a == "--jobs" || a == "--max-words") {
            // All three numeric options share this check, so a negative value is rejected for
            // each; --jobs 0 is then raised to 1, while --max-words 0 is kept and later means no
            // limit.
            if (!parseInt(next(), v) || v < 0) {
                std::cerr << a << " needs a whole number\n";
                return 2;
            }
            if (a == "--seed") o.seed = static_cast<unsigned long long>(v);
            if (a == "--jobs") o.jobs = v < 1 ? 1 : static_cast<int>(v);
            if (a == "--max-words") o.maxWords = static_cast<int>(v);
        } else {
            std::cerr << "unknown argument: " << a << "\n";
            usage(std::cerr);
            return 2;
        }
    }
    // A run needs --out, or else --models together with at least one of the two reports or
    // --pair-files; for example, --pair-files alone prints the usage and exits with 2.
    if (o.outDir.empty() &&
        ((reportPath.empty() && cornerPath.empty() && !pairFiles) || modelsDir.empty())) {
        usage(std::cerr);
        return 2;
    }
    // The log is set only after parsing, so argument errors above go straight to stderr.
    o.log = [](const std::string& s) { std::cout << s << std::endl; };
    const auto t0 = std::chrono::steady_clock::now();
    try {
        // Training runs first so that any report given in the same run reads the freshly written
        // models; --pair-files has an effect only when --models is given.
        if (!o.outDir.empty()) varnolt::trainer::trainModels(o);
        if (pairFiles && !modelsDir.empty())
            std::cout << varnolt::trainer::trainPairFiles(modelsDir, o.seed, o.jobs, o.log);
        if (!cornerPath.empty()) {
            std::ofstream out(cornerPath);
            // --models takes precedence over --out as the folder the reports read, and the corners
            // are a fixed list in Hz.
            out << varnolt::trainer::highPassCornerReport(modelsDir.empty() ? o.outDir : modelsDir,
                                                          {50, 80, 100, 150, 200, 300, 500, 1000, 2000},
                                                          o.jobs);
            // The stream is checked after writing, and a failure becomes an exception, so the run
            // exits with 1.
            if (!out) throw std::runtime_error("cannot write " + cornerPath);
        }
        if (!reportPath.empty()) {
            std::vector<std::string> words = varnolt::trainer::readWordList(o.wordList);
            // A limit of 0 keeps the whole list, and so does a limit larger than the list.
            if (o.maxWords > 0 && int(words.size()) > o.maxWords) words.resize(size_t(o.maxWords));
            const std::string text = varnolt::trainer::heldOutFrameReport(
                modelsDir.empty() ? o.outDir : modelsDir, words, o.seed, o.jobs, 3, o.log);
            std::ofstream out(reportPath);
            out << text;
            if (!out) throw std::runtime_error("cannot write " + reportPath);
        }
    } catch (const std::exception& e) {
        std::cerr << "varnolt-train-models: " << e.what() << "\n";
        return 1;
    }
    // The elapsed time is printed even when the run only wrote reports.
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("trained in %.1f s (%.1f min)\n", s, s / 60.0);
    return 0;
}
