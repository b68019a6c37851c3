// A made-up teacher word of any length for the analysis benchmarks: consonants and vowels in
// turn, about twelve a second, with plain formant, loudness and pitch tracks.
#pragma once

#include <algorithm>
#include <cmath>

#include "testmodels.h"

namespace lumerise::bench {

inline TeacherWord teacherFor(double seconds) {
    static const int kCons[] = {-9, -1, -24, -13, -27, -3, -22, -7};
    static const int kVowels[] = {2, 5, 3, 7, 1, 6};
    const int P = std::max(3, int(std::lround(seconds * 12.0)));
    TeacherWord w = sampleTeacherWord();
    w.phoneme = IMat(2, P + 1);
    int vowels = 0;
    for (int i = 0; i < P; ++i) {
        const bool vowel = i % 2 == 1;
        w.phoneme[0][i] = vowel ? kVowels[(i / 2) % 6] : kCons[(i / 2) % 8];
        if (vowel) ++vowels;
        w.phoneme[1][i] = int(std::lround(1000.0 * seconds * i / P));
    }
    w.phoneme[0][P] = -100;
    w.phoneme[1][P] = int(std::lround(1000.0 * seconds));
    w.formants = IMat3D(2, 5, vowels);
    for (int v = 0; v < vowels; ++v)
        for (int t = 0; t < 5; ++t) {
            w.formants[0][t][v] = 450 + 40 * (v % 5) + 5 * t;
            w.formants[1][t][v] = 1200 + 150 * (v % 6) - 10 * t;
        }
    w.loud = Vec(int(seconds * 100), 40.0);
    w.pitch = Vec(int(seconds * 500), 120.0);
    return w;
}

}  // namespace lumerise::bench
