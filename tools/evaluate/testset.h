// The held-out test set: teacher word data made from a training voice (or the course teacher
// voices), and learner attempts by held-out voices with a known answer. Everything is written
// under one work folder, together with the batch lists for varnolt-analyse and a manifest that
// holds the truth of every attempt.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace varnolt::evaluate {

// One gender's side of the test: the teacher (a voice of the product, said by a training
// voice) and the held-out learner voices.
struct GenderPlan {
    bool male = true;
    std::string teacherName;   // the product's voice name: the folder under words_dat/
    std::string teacherVoice;  // the synthesiser voice that says the teacher's words
    std::vector<std::string> learners;
};

struct PrepareOptions {
    std::string modelRoot;  // holds datafiles_dat/
    std::string work;       // made if missing; ends without '/'
    uint64_t seed = 1;
    bool quick = false;  // fewer words and takes: a dry run of the whole chain
    std::vector<GenderPlan> genders;
    // A folder of real recordings named by their word (the real-speech check); empty: none.
    std::string realSpeech;
};

// The minimal-pair lessons and their two words (keys of the teacher's word files).
struct Lesson {
    std::string name;
    std::string first, second;
    bool acoustic;              // the engine runs an acoustic contrast test for it
    int firstCode, secondCode;  // the contrasted sounds; -100 where a word has none
};
const std::vector<Lesson>& lessons();

// What one attempt is and what the right answer is. Samples count in the recording.
struct Attempt {
    char gender = 'M';
    std::string kind;   // correct, teacher, swap, sub, drop, insert, vowel, stress, slow, fast,
                        // flat, pair, synthvowel; real (a person's recording against its own
                        // word) and realnear (against a word one sound away; pair holds the
                        // recording's name)
    std::string file;   // relative to the work folder
    std::string word;   // teacher word key
    std::string voice;  // who says it
    std::string said;   // the word (or phoneme string) said
    std::string pair = "-";
    int place = 0, pairArg = 0, heardPlace = 0;   // minimal pairs: the place that should be heard
    std::vector<int> expected, saidCodes, wrong;  // teacher codes, learner codes, wrong indexes
    std::vector<int64_t> starts, ends;            // learner's phoneme labels (samples)
    int64_t speechStart = 0, speechEnd = 0, samples = 0;
    double snrDb = 0.0, f0 = 0.0, f1 = 0.0, f2 = 0.0;
};

void writeManifest(std::ostream& out, const std::vector<Attempt>& attempts);
std::vector<Attempt> readManifest(std::istream& in);

// Builds everything; progress and notes go to log. Raises std::runtime_error when the models
// cannot be loaded or nothing can be synthesised.
void prepare(const PrepareOptions& options, std::ostream& log);

}  // namespace varnolt::evaluate
