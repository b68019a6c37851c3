// Shared by the client's engine tests: a small model set with the teacher word "ship" for the
// voice Torvin, and a spoken "ship" from espeak-ng.
#pragma once

#include <gtest/gtest.h>

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <string>

#include "speech_fixture.h"
#include "testmodels.h"

namespace varnolt {

namespace clienttest {

// The test set's ear filters are arbitrary; word detection needs ones that pass speech: a
// pass-through first stage and a 150 Hz high-pass.
inline void writeDetectionFilters(const std::string& root) {
    const std::string folder = root + "datafiles_dat/";
    lumerise::writeTextFile(folder + "EarLoudness_BB.dat",
                            "0.98500175787242 -1.9700035157448 0.98500175787242\n");
    lumerise::writeTextFile(folder + "EarLoudness_BA.dat", "1 -1.9697785558262 0.9702284756635\n");
}

// The model set and the word "ship" (sh, i, p over 400 ms) under root.
inline void writeModelsAndShip(const std::string& root) {
    lumerise::writeTestModels(root);
    writeDetectionFilters(root);
    lumerise::writeTeacherWord(root, "Torvin", "ship", lumerise::sampleTeacherWord(),
                               lumerise::WordFiles::Separate);
}

// "ship" spoken, padded with silence; nothing when espeak-ng is missing.
inline std::optional<QList<int16_t>> spokenShip() {
    if (!lumerise::speech::espeakAvailable()) return std::nullopt;
    const auto word = lumerise::speech::paddedWord("ship");
    if (!word) return std::nullopt;
    return QList<int16_t>(word->samples.begin(), word->samples.end());
}

inline const char* espeakMissing() { return lumerise::speech::kEspeakMissing; }
inline bool espeakRequired() { return lumerise::speech::espeakRequired(); }

}  // namespace clienttest

}  // namespace varnolt
