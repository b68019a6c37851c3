// The course builder: from the course's text sources to the teacher recordings, the teacher
// word data, the display-sample files, the three definition files and one content pack.
//
// Output folder:
//   themeitems.thi  assessment.ass  minpairs.mnp
//   words_dat/<voice>/<key>M.wav     the teacher recording (44.1 kHz, 16-bit mono); F for
//                                    the female voice
//   words_dat/<voice>/<key>M.spt     its display samples
//   words_dat/<voice>/<key>_all.dat  the teacher word data of the engine
//   course.pck                       everything above in one content pack
// The recording's name is the key and the gender letter before ".wav": the program takes the key
// of an item as its file name without the last five characters.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "course_sources.h"
#include "generator.h"
#include "pronunciation.h"

namespace varnolt::coursebuilder {

// A teacher voice of the course and the synthesiser voice that speaks it.
struct TeacherVoice {
    std::string name;        // "Torvin", "Lessa": the engine's voice and the words_dat folder
    std::string synthVoice;  // "en-us", "flite:rms" (any voice the speech generator has)
    bool male = true;
};
const std::vector<TeacherVoice>& teacherVoices();

// The utterance of text by whichever synthesiser params.synth.voice belongs to (espeak-ng, flite
// or festival). Raises what the synthesiser raises.
speechgen::Utterance speak(const std::string& text, const speechgen::UtteranceParams& params,
                           const speechgen::Options& options);

inline constexpr char kAccentName[] = "US";
inline constexpr char kPackFileName[] = "course.pck";

struct BuildOptions {
    std::string sources;  // data/course
    std::string models;   // the datafiles_dat folder
    std::string out;
    uint64_t seed = 1;
    std::function<void(const std::string&)> log;  // progress lines; may be empty
    std::vector<TeacherVoice> voices;              // empty: teacherVoices()
};

// What one voice said for one key.
struct SpokenItem {
    std::vector<SpokenWord> words;
    std::vector<int> codes;  // every phoneme, in order
};

struct BuildSummary {
    int themes = 0, sentences = 0, words = 0, rolePlayLines = 0;
    int soundLessonWords = 0, pairLessons = 0, assessments = 0, assessmentItems = 0;
    int recordings = 0;  // per voice
    int64_t packBytes = 0;
    double recordedSeconds = 0.0;  // both voices
    // Phoneme codes of the accent with the number of word-lesson words (words longer than four
    // letters with a definition) that contain them as any teacher voice says them.
    std::map<int, int> lessonWordsByCode;
    // Codes of the accent that no teacher voice says anywhere in the course.
    std::set<int> neverSaid;
};

// Runs the whole build. Raises std::runtime_error (SourceError, PronunciationError, ...) with a
// message naming the item when anything fails; the output folder may then hold part of the
// files, but course.pck is written only at the very end (and atomically).
BuildSummary buildCourse(const BuildOptions& options);

// The definition file lines of the course, given what each voice said for each key
// (spoken[voice name][key]). Exposed for the tests.
struct DefinitionFiles {
    std::string themeItems, assessments, minimalPairs;
};
DefinitionFiles definitionFiles(
    const Course& course, const std::map<std::string, std::map<std::string, SpokenItem>>& spoken,
    const std::vector<TeacherVoice>& voices = teacherVoices());

// The recording and display-sample names of a key ("ship" -> "shipM.wav", "shipF.spt"): the key,
// the voice's gender letter and the extension.
std::string recordingName(const std::string& key, bool male);
std::string displayName(const std::string& key, bool male);

// Every phoneme code the accent uses (vowels 1..17, consonants -1..-34).
std::vector<int> accentCodes();

}  // namespace varnolt::coursebuilder
