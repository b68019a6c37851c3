// Speech from the flite library (voices slt, rms, awb, kal16), labelled in the product's phoneme
// codes from the segment end times flite reports.
//
// flite's segment times are checked, never trusted: an end past the audio is cut to the audio's
// length (kal16 reports some), and an end before the previous one is raised to it, so the labels
// stay in order and inside the recording. Its phone set is the ARPAbet-like one of its US English
// lexicon; "ah" and "er" are the stressed vowels when their syllable carries stress and the
// reduced ones (schwa, r-coloured schwa) otherwise.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generator.h"
#include "phoneme_map.h"

namespace varnolt::speechgen {

// Voice names as the generator takes them: "flite:slt", "flite:rms", "flite:awb", "flite:kal16".
bool isFliteVoice(const std::string& voice);
// Whether this build has flite (its development files were found when it was configured).
bool fliteAvailable();
std::vector<std::string> fliteVoices();

// The codes of a flite phone; stressed matters for "ah" and "er" only. Nothing for a phone the
// table does not know; {kSilenceCode} with pause set for "pau".
std::optional<PhonemeMapping> mapFlitePhone(std::string_view phone, bool stressed);

// One flite segment as reported: its phone, end time (seconds) and syllable stress.
struct FliteSegment {
    std::string phone;
    double endSeconds = 0.0;
    bool stressed = false;
};

// Labels (at the synthesiser's rate, no padding) from the segments of an utterance of
// audioLength samples at rate. Unknown phones get code 0 and are listed in unknown.
Labelling labelFliteSegments(const std::vector<FliteSegment>& segments, int rate,
                             int64_t audioLength);

// The utterance of samples at rate said by a synthesiser that reports segments (flite,
// festival): labels checked and given their context codes, then post-processed like
// makeUtterance (44.1 kHz, filters, level, padding, noise). synthRate, synthSamples and
// unknown are filled; the caller sets the gender.
Utterance finishSegmentedUtterance(const std::vector<int16_t>& samples, int rate,
                                   const std::vector<FliteSegment>& segments,
                                   const UtteranceParams& params, const Options& options);

// Says text with a flite voice and post-processes it like makeUtterance: variation (pitch mean
// and range through the voice's target pitch, rate through its duration stretch; level, noise
// and filters as for espeak-ng), 44.1 kHz, padding, noise floor. params.synth.voice names the
// voice. Raises SynthError when the voice is unknown or the synthesis fails.
Utterance makeFliteUtterance(const std::string& text, const UtteranceParams& params,
                             const Options& options);

}  // namespace varnolt::speechgen
