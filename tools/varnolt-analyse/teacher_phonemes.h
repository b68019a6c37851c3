// The teacher's expected phoneme codes of a word, read from the teacher's word files. The engine
// hands out a score and a heard code per expected phoneme but not the expected codes themselves,
// so the tool reads them the way the engine does: the combined file "<key>_all.dat" first, then
// "<key>_phoneme.dat", in "words_dat/<voice>/", falling back to the partner voice's folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace varnolt::tools {

inline constexpr int kVoiceCount = 10;
// The teacher voices in index order; even indexes are male, odd female, and each even/odd
// couple shares an accent.
extern const char* const kVoiceNames[kVoiceCount];

// Index of a voice name (exact, case-sensitive), or -1 when it is not one of the voices (the
// engine then uses voice 0).
int voiceIndex(const std::string& name);

// The phoneme codes of the word (row 0 of its phoneme matrix without the closing -100), or
// nothing when neither the voice's nor the partner voice's folder holds a readable phoneme
// matrix. dataRoot ends in a separator; an unknown voice name reads voice 0's folder.
std::optional<std::vector<int>> expectedPhonemeCodes(const std::string& dataRoot,
                                                     const std::string& voiceName,
                                                     const std::string& wordKey);

}  // namespace varnolt::tools
