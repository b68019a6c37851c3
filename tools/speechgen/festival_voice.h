// Speech from the festival program (voices slt_hts, an HTS voice at 32 kHz, and kal, a diphone
// voice at 16 kHz), labelled in the product's phoneme codes from the end time of every Segment
// item festival reports.
//
// festival runs as a child process on a fixed Scheme script written here; the text goes into the
// script only as a quoted Scheme string with \ and " escaped and control characters made spaces,
// so no text can add Scheme of its own. The child writes the wave and the segment list into a
// private temporary folder that is removed afterwards.
//
// Its phone set (radio) is the ARPAbet-like one flite uses, so the phones map as flite's do; the
// segment times are checked in the same way (an end past the audio is cut to it, an end before
// the previous one is raised to it).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "flite_voice.h"
#include "generator.h"
#include "phoneme_map.h"

namespace varnolt::speechgen {

// Voice names as the generator takes them: "festival:slt_hts", "festival:kal".
bool isFestivalVoice(const std::string& voice);
std::vector<std::string> festivalVoices();
// Whether the festival program is on the PATH (its voices are checked when one is used).
bool festivalAvailable();

// The codes of a festival phone; stressed matters for "ah" and "er" only. Nothing for a phone
// the table does not know; {kSilenceCode} with pause set for "pau", "h#" and "brth".
std::optional<PhonemeMapping> mapFestivalPhone(std::string_view phone, bool stressed);

// text as a Scheme string literal, quotes included: \ and " escaped, control characters as
// spaces (festival's reader has no escapes for them).
std::string schemeString(std::string_view text);

// Parses the segment list the script writes ("name end stress" per line). Raises SynthError on a
// line that does not read as that.
std::vector<FliteSegment> parseFestivalSegments(const std::string& textOfList);

// Says text with a festival voice and post-processes it like makeUtterance: variation (pitch
// through the voice's target F0 or a half-tone shift, rate through its duration stretch or
// speed; level, noise and filters as for espeak-ng), 44.1 kHz, padding, noise floor.
// params.synth.voice names the voice. Raises SynthError when the voice is unknown, festival is
// missing or the synthesis fails.
Utterance makeFestivalUtterance(const std::string& text, const UtteranceParams& params,
                                const Options& options);

}  // namespace varnolt::speechgen
