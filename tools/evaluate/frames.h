// Frame accuracy of the engine's sound classifier on held-out recordings, measured with the
// engine's own static core: the normalised utterance the analysis found (its word start and
// end), the 8 kHz mel frames the phoneme analysis makes from it, and the whole-inventory
// pairwise classifier over them (voicing off: the frame voicing needs the real-time data,
// which this measure leaves out).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "json_read.h"
#include "testset.h"

namespace varnolt::evaluate {

struct FrameTally {
    long frames = 0, top1 = 0, top3 = 0;
    std::map<int, std::array<long, 3>> byCode;  // truth code -> frames, top1, top3
};

// The classifier's code for a labelled phoneme (recoded as the segmentation recodes it: context
// variants to their plain code, ʒ as z, tʃ as ʃ, θ as f),
// or 0 when the classifier has no class for it (schwas, diphthongs, the flap, ʍ, ç, ʔ, dʒ).
int classifierCode(int code);

// Classifies the frames of every correctly said attempt of the gender (as labelled by the
// synthesiser, analysed successfully) with the models under dataRoot. Frames within 10 ms of a
// label boundary are left out; a stop's frames count as right when the classifier says the
// stop or a closure. Raises std::runtime_error when the models cannot be loaded.
FrameTally classifyFrames(const std::string& work, const std::string& dataRoot, bool male,
                          const std::vector<Attempt>& attempts,
                          const std::map<std::string, JsonValue>& analyses);

}  // namespace varnolt::evaluate
