// The real-speech check: short English words said by a person (a folder of recordings named by
// the word), each scored against the teacher's data for that word and for real English words
// one sound away from it. Checking only: these recordings never go into training.
#pragma once

#include <string>
#include <vector>

namespace varnolt::evaluate {

struct RealWord {
    std::string file;               // recording name without folder and extension
    std::string text;               // what the teacher voice is asked to say
    std::vector<std::string> near;  // real words one sound away (may be empty)
};

// The words of the development set and their near words.
const std::vector<RealWord>& realWords();

// The teacher word key of a word of the set ("rw-" + the text made file-safe), kept apart from
// the synthetic set's keys.
std::string realKey(const std::string& text);

// The word a recording of the set holds, by the recording's name without extension; nothing
// for a name the table does not know.
const RealWord* findRealWord(const std::string& stem);

}  // namespace varnolt::evaluate
