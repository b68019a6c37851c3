/*
 * Turns the course's text files into a Course. readCourse collects every .txt below the folder,
 * sorts the paths and hands each file's content to readSourceText. That function walks "keyword:
 * value" lines and keeps the current level, theme, assessment and sound code as running state.
 * This state lives only for one file, so each file must open with its own "level:" line. Once all
 * files are read, finishCourse gives each distinct say text a unique key and checks pair words and
 * assessment items against the whole course. It has to run last, because those checks need every
 * file. Any line or item the code cannot place throws SourceError naming "file:line".
 */
#include "course_sources.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace varnolt::coursebuilder {

namespace fs = std::filesystem;

namespace {

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

std::vector<std::string> splitBar(const std::string& s) {
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, '|')) out.push_back(trim(part));
    if (!s.empty() && s.back() == '|') out.push_back("");
    return out;
}

// The match ignores case ("BEG" is 1). 0 means unknown, and the caller turns that into an error.
int parseLevel(const std::string& text) {
    std::string t;
    for (char c : text) t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (t == "beginner" || t == "beg") return 1;
    if (t == "intermediate" || t == "int") return 2;
    if (t == "advanced" || t == "adv") return 3;
    return 0;
}

// Accepts an optional leading '-' and then digits only, so "+5", " 5" and "-" fail. The
// six-character cap (sign included) keeps std::stoi far from overflow: "-34" passes, "1234567"
// fails. On failure value is left untouched.
bool parseInt(const std::string& text, int& value) {
    if (text.empty()) return false;
    size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    for (size_t k = i; k < text.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(text[k]))) return false;
    if (text.size() > 6) return false;
    value = std::stoi(text);
    return true;
}

// Characters the definition files cannot carry inside a field.
bool holdsFieldBreakers(const std::string& s) {
    return s.find_first_of("[]\r\n") != std::string::npos;
}

}  // namespace

// Trace of "Good morning!": "good" is lowered, the space sets gap, and 'm' first appends '_',
// giving "good_morning"; '!' is dropped. Only a plain space sets gap, so "well-known" gives
// "wellknown", and leading spaces add nothing because key is still empty.
std::string keyOf(const std::string& text) {
    std::string key;
    bool gap = false;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // The u < 128 test keeps bytes of UTF-8 letters out of the key, whatever std::isalnum says
        // for them in the current locale.
        if (std::isalnum(u) && u < 128) {
            if (gap && !key.empty()) key += '_';
            gap = false;
            key += static_cast<char>(std::tolower(u));
        } else if (c == ' ') {
            gap = true;
        }
        // Apostrophes and punctuation vanish: "don't" -> "dont".
    }
    // A cut at 40 characters can land just after a '_'. Trailing '_' are removed so a key never
    // ends with one, and the key cannot become empty because its first character is always
    // alphanumeric.
    if (key.size() > 40) {
        key.resize(40);
        while (!key.empty() && key.back() == '_') key.pop_back();
    }
    return key;
}

// Only ASCII punctuation at the edges of a token is stripped. Bytes of 128 and above count as word
// characters. A token made only of ASCII punctuation, such as "-", yields no word.
std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string w;
    const auto keep = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 128;
    };
    while (in >> w) {
        size_t b = 0, e = w.size();
        while (b < e && !keep(w[b])) ++b;
        while (e > b && !keep(w[e - 1])) --e;
        if (b < e) out.push_back(w.substr(b, e - b));
    }
    return out;
}

// theme and assessment point at the last element pushed into the course's vectors. Each push_back
// re-points them at back() right away, and item pushes go into theme->items rather than
// course.themes, so the pointers never go stale.
void readSourceText(const std::string& content, const std::string& name, Course& course) {
    std::istringstream in(content);
    std::string raw;
    int lineNumber = 0;
    int level = 0;
    Theme* theme = nullptr;
    AssessmentSource* assessment = nullptr;
    std::vector<int> soundCodes;
    // fail always throws, so nothing after a fail call in a branch runs for that line.
    const auto fail = [&](const std::string& what) {
        throw SourceError(name + ":" + std::to_string(lineNumber) + ": " + what);
    };
    while (std::getline(in, raw)) {
        ++lineNumber;
        const std::string line = trim(raw);
        // Blank and '#' lines are skipped but still counted, so messages give the file's real line
        // numbers.
        if (line.empty() || line[0] == '#') continue;
        // The split is at the first colon only, so a value may hold colons, as in "word: ship | a
        // boat | say: ...".
        const size_t colon = line.find(':');
        if (colon == std::string::npos) fail("expected \"keyword: value\"");
        const std::string keyword = trim(line.substr(0, colon));
        const std::string value = trim(line.substr(colon + 1));
        const std::string where = name + ":" + std::to_string(lineNumber);
        if (value.empty()) fail("\"" + keyword + "\" without a value");
        // Brackets end the fields of the definition files; only a word's "say:" text (the
        // synthesiser's phoneme input) may hold them.
        if (keyword != "word" && holdsFieldBreakers(value))
            fail("\"[\" and \"]\" cannot stand in the course's texts");

        // A new level drops the current theme and assessment, so items that follow need a fresh
        // "theme:" or "assessment:" line.
        if (keyword == "level") {
            level = parseLevel(value);
            if (level == 0)
                fail("unknown level \"" + value + "\" (beginner, intermediate, advanced)");
            theme = nullptr;
            assessment = nullptr;
        } else if (keyword == "theme") {
            if (level == 0) fail("a theme needs a \"level:\" line before it");
            if (value.find_first_of("_,") != std::string::npos)
                fail("a theme name cannot hold \"_\" or \",\"");
            course.themes.push_back(Theme{value, level, {}, where});
            theme = &course.themes.back();
            assessment = nullptr;
            // Clearing here stops a sound lesson from carrying into the next theme.
            soundCodes.clear();
        } else if (keyword == "sound") {
            if (!theme) fail("\"sound:\" outside a theme");
            int code = 0;
            // The range -34..17 without 0 is the accent's code set. The code applies to every word
            // line after it in the theme until the next "sound:" or "theme:" line.
            if (!parseInt(value, code) || code == 0 || code < -34 || code > 17)
                fail("\"" + value + "\" is not a phoneme code of the accent");
            soundCodes = {code};
        } else if (keyword == "sentence" || keyword == "teacher" || keyword == "student" ||
                   keyword == "word") {
            if (!theme) fail("\"" + keyword + ":\" outside a theme");
            SourceItem item;
            item.where = where;
            if (keyword == "word") {
                const std::vector<std::string> parts = splitBar(value);
                if (parts.size() > 3) fail("a word line is \"word: text | definition | say: ...\"");
                item.kind = ItemKind::Word;
                item.text = parts[0];
                // The word must come back unchanged from wordsOf: "ship." and "'ship" fail, while
                // "don't" passes.
                if (item.text.empty() || item.text.find_first_of(" ,") != std::string::npos ||
                    wordsOf(item.text).size() != 1 || wordsOf(item.text)[0] != item.text)
                    fail("\"" + item.text + "\" is not a single word");
                if (holdsFieldBreakers(item.text)) fail("\"[\" and \"]\" cannot stand in a word");
                if (parts.size() > 1) item.definition = parts[1];
                if (holdsFieldBreakers(item.definition))
                    fail("\"[\" and \"]\" cannot stand in a definition");
                if (parts.size() > 2) {
                    if (parts[2].rfind("say:", 0) != 0)
                        fail("the third field must be \"say: ...\"");
                    // The field was trimmed by splitBar, so "say:" must open it. Only the text
                    // after those four characters is kept, trimmed again.
                    item.say = trim(parts[2].substr(4));
                    if (item.say.empty()) fail("\"say:\" without a text");
                }
                item.soundCodes = soundCodes;
            } else {
                // After a "sound:" line, sentence and role-play lines fail until the next theme
                // clears soundCodes.
                if (!soundCodes.empty()) fail("only words can follow \"sound:\"");
                item.kind = keyword == "sentence" ? ItemKind::Sentence : ItemKind::RolePlay;
                item.teacherTurn = keyword == "teacher";
                item.text = value;
                if (wordsOf(value).empty()) fail("a line without words");
            }
            if (item.say.empty()) item.say = item.text;
            // A word listed again in the same theme (under another sound) is the same item.
            auto same = std::find_if(
                theme->items.begin(), theme->items.end(),
                [&](const SourceItem& o) { return o.kind == item.kind && o.text == item.text; });
            // A repeated word must have the same say text and either leave out the definition or
            // repeat it. Its sound codes are merged without duplicates, so a word under two sound
            // lines carries both. The match is case-sensitive on the text.
            if (same != theme->items.end()) {
                if (item.kind != ItemKind::Word)
                    fail("\"" + item.text + "\" is already in this theme (" + same->where + ")");
                if ((!item.definition.empty() && item.definition != same->definition) ||
                    item.say != same->say)
                    fail("\"" + item.text +
                         "\" is already in this theme with another definition (" + same->where +
                         ")");
                for (int c : item.soundCodes)
                    if (std::find(same->soundCodes.begin(), same->soundCodes.end(), c) ==
                        same->soundCodes.end())
                        same->soundCodes.push_back(c);
            } else {
                theme->items.push_back(std::move(item));
            }
        } else if (keyword == "pair") {
            // Pair lines need no level or theme. The codes are not range-checked, so -100 passes.
            // Whether the words exist is checked in finishCourse.
            const std::vector<std::string> parts = splitBar(value);
            PairLessonSource p;
            p.where = where;
            if (parts.size() != 5 || !parseInt(parts[3], p.firstCode) ||
                !parseInt(parts[4], p.secondCode))
                fail(
                    "a pair line is \"pair: lesson name | first word | second word | code | "
                    "code\"");
            p.name = parts[0];
            p.first = parts[1];
            p.second = parts[2];
            if (p.name.find(',') != std::string::npos) fail("a lesson name cannot hold \",\"");
            course.pairs.push_back(p);
        } else if (keyword == "assessment") {
            if (level == 0) fail("an assessment needs a \"level:\" line before it");
            if (value.find(',') != std::string::npos) fail("an assessment name cannot hold \",\"");
            course.assessments.push_back(AssessmentSource{value, level, {}, where});
            assessment = &course.assessments.back();
            // Clearing theme makes any word or sentence line after an assessment fail until a new
            // "theme:".
            theme = nullptr;
        } else if (keyword == "item") {
            if (!assessment) fail("\"item:\" outside an assessment");
            // The item text is stored as written. finishCourse checks it against the course.
            assessment->items.push_back(value);
        } else {
            fail("unknown keyword \"" + keyword + "\"");
        }
    }
}

// Keys are handed out over themes in file order, so the first text to bring a say text names its
// key. Example: "ship" takes "ship". A later "Ship" with a different say text gets "ship_2". A
// text whose own key is "ship_2" would then become "ship_2_2", because every candidate is tested
// against all keys given so far.
void finishCourse(Course& course) {
    const auto upper = [](const std::string& s) {
        std::string u;
        for (char c : s) u += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return u;
    };
    // Keys: one per distinct thing said; the same text said the same way shares its recording.
    std::map<std::string, std::string> keyOfSay;
    std::set<std::string> keys, words, sentences;
    for (Theme& t : course.themes) {
        if (t.items.empty()) throw SourceError(t.where + ": theme \"" + t.name + "\" has no items");
        for (SourceItem& item : t.items) {
            // The lookup is by say, not by text, so items that say the same thing share one key
            // even when their texts differ.
            auto known = keyOfSay.find(item.say);
            if (known != keyOfSay.end()) {
                item.key = known->second;
            } else {
                const std::string base = keyOf(item.text);
                if (base.empty())
                    throw SourceError(item.where + ": \"" + item.text + "\" gives no file key");
                std::string key = base;
                for (int n = 2; keys.count(key); ++n) key = base + "_" + std::to_string(n);
                keys.insert(key);
                keyOfSay[item.say] = key;
                item.key = key;
            }
            (item.kind == ItemKind::Word ? words : sentences).insert(upper(item.text));
        }
    }
    for (const PairLessonSource& p : course.pairs)
        for (const std::string& w : {p.first, p.second})
            if (!words.count(upper(w)))
                throw SourceError(p.where + ": the pair word \"" + w +
                                  "\" is not a word of the course");
    for (const AssessmentSource& a : course.assessments) {
        if (a.items.empty())
            throw SourceError(a.where + ": assessment \"" + a.name + "\" has no items");
        for (const std::string& i : a.items)
            if (!words.count(upper(i)) && !sentences.count(upper(i)))
                throw SourceError(a.where + ": the assessment item \"" + i +
                                  "\" is neither a word nor a sentence of the course");
    }
}

Course readCourse(const std::string& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) throw SourceError(folder + ": not a folder");
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".txt" &&
            entry.path().filename() != "CMakeLists.txt")
            files.push_back(entry.path());
    if (ec) throw SourceError(folder + ": " + ec.message());
    // Sorting makes the reading order, and with it the key suffixes, independent of the order in
    // which the file system lists entries.
    std::sort(files.begin(), files.end());
    if (files.empty()) throw SourceError(folder + ": no course source (*.txt) found");
    Course course;
    for (const fs::path& file : files) {
        // Binary mode keeps "\r" from CRLF files in the content. trim strips it as whitespace at
        // each line's end.
        std::ifstream in(file, std::ios::binary);
        if (!in) throw SourceError(file.string() + ": cannot be read");
        std::ostringstream content;
        content << in.rdbuf();
        // Messages name the file by its path relative to the folder.
        readSourceText(content.str(), fs::relative(file, folder).string(), course);
    }
    finishCourse(course);
    return course;
}

}  // namespace varnolt::coursebuilder
