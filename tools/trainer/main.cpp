// varnolt-train-models: trains the engine's model files from synthesised speech.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "trainer.h"

#ifndef VARNOLT_TRAINER_WORDS
#define VARNOLT_TRAINER_WORDS "words.txt"
#endif

namespace {

void usage(std::ostream& out) {
    out << "usage: varnolt-train-models --out DIR [--seed N] [--jobs N] [--words FILE] "
           "[--max-words N]\n"
           "  Trains every model file of the engine from synthesised speech of the training\n"
           "  voices and writes them under DIR/datafiles_dat/ (shared, Male/, Female/).\n";
}

bool parseInt(const char* s, long long& v) {
    char* end = nullptr;
    v = std::strtoll(s, &end, 10);
    return end && *end == '\0' && end != s;
}

}  // namespace

int main(int argc, char** argv) {
    varnolt::trainer::TrainOptions o;
    o.wordList = VARNOLT_TRAINER_WORDS;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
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
        } else if (a == "--words") {
            o.wordList = next();
        } else if (a == "--seed" || a == "--jobs" || a == "--max-words") {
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
    if (o.outDir.empty()) {
        usage(std::cerr);
        return 2;
    }
    o.log = [](const std::string& s) { std::cout << s << std::endl; };
    const auto t0 = std::chrono::steady_clock::now();
    try {
        varnolt::trainer::trainModels(o);
    } catch (const std::exception& e) {
        std::cerr << "varnolt-train-models: " << e.what() << "\n";
        return 1;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("trained in %.1f s (%.1f min)\n", s, s / 60.0);
    return 0;
}
