// The sample course as it is written: readable text files (data/course/README.md describes them)
// read into themes, sound lessons, minimal-pair lessons and assessments.
//
// The reader is strict: anything it does not understand stops it with the file, the line and
// what is wrong, so a typing slip in the course never turns into a silently missing item.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace varnolt::coursebuilder {

class SourceError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class ItemKind { Sentence, Word, RolePlay };

struct SourceItem {
    ItemKind kind = ItemKind::Sentence;
    std::string text;             // as the learner sees it (the item name)
    std::string say;              // what the synthesiser is given; the text unless the source says
    std::string definition;       // words: the one-line definition
    bool teacherTurn = false;     // role-play: the teacher's line (else the student's)
    std::vector<int> soundCodes;  // the sound lessons that list the word (phoneme codes)
    std::string key;              // file key, unique in the course (assigned by readCourse)
    std::string where;            // "file:line" of its first mention, for messages
};

struct Theme {
    std::string name;
    int level = 0;  // 1 beginner, 2 intermediate, 3 advanced
    std::vector<SourceItem> items;
    std::string where;
};

struct PairLessonSource {
    std::string name;  // the lesson name, as the engine knows it ("Ship or chip")
    std::string first, second;
    int firstCode = 0, secondCode = 0;  // -100 where a word has no contrasted sound
    std::string where;
};

struct AssessmentSource {
    std::string name;
    int level = 0;
    std::vector<std::string> items;  // item texts: a word of the course, else a sentence
    std::string where;
};

struct Course {
    std::vector<Theme> themes;
    std::vector<PairLessonSource> pairs;
    std::vector<AssessmentSource> assessments;
};

// The file key of an item text: lower-case letters and digits, words joined by "_", at most
// 40 characters ("Good morning!" -> "good_morning").
std::string keyOf(const std::string& text);

// The words of a text as the learner sees them: split at blanks, with the punctuation around
// each word removed (inner apostrophes stay: "don't").
std::vector<std::string> wordsOf(const std::string& text);

// Reads one source file's content (name labels the messages) into course. Raises SourceError.
void readSourceText(const std::string& content, const std::string& name, Course& course);

// Reads every ".txt" file below folder (CMakeLists.txt aside), in path order, then checks the whole
// course (themes, assessments naming existing items, pair words present) and assigns the keys.
// Raises SourceError.
Course readCourse(const std::string& folder);

// The checks and key assignment readCourse runs after reading.
void finishCourse(Course& course);

}  // namespace varnolt::coursebuilder
