#include "course_builder.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "ContentPackWriter.h"
#include "engine.h"
#include "festival_voice.h"
#include "flite_voice.h"
#include "generator.h"
#include "phoneme_map.h"
#include "teacher_data.h"

namespace varnolt::coursebuilder {

namespace fs = std::filesystem;

namespace {

const char* levelText(int level) {
    return level == 1 ? "BEG" : level == 2 ? "INT" : "ADV";
}

const char* kindText(ItemKind kind) {
    return kind == ItemKind::Word ? "WORD" : kind == ItemKind::Sentence ? "SENTENCE" : "ROLEPLAY";
}

// A teacher speaks clearly and evenly: the voice's own settings varied only a little, a
// steady level, a quiet noise floor (digital silence would defeat word detection) and no
// band-limiting.
speechgen::Options teacherOptions() {
    speechgen::Options o;
    speechgen::Variation& v = o.variation;
    v.pitchLo = 45, v.pitchHi = 55;
    v.rangeLo = 45, v.rangeHi = 60;
    v.rateLo = 155, v.rateHi = 170;
    v.peakLo = -4, v.peakHi = -2;
    v.snrLo = 40, v.snrHi = 45;
    v.tiltLo = 0, v.tiltHi = 0;
    v.highPassLo = 50, v.highPassHi = 60;
    v.lowPassChance = 0.0;
    return o;
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error(path.string() + ": cannot be written");
}

std::string upper(const std::string& s) {
    std::string u;
    for (char c : s) u += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// The words chunk of a theme item line.
std::string wordsField(const std::vector<SpokenWord>& words) {
    std::ostringstream out;
    for (const SpokenWord& w : words) {
        out << '[' << w.text << ',';
        for (const SpokenSyllable& s : w.syllables) {
            out << '[' << s.name << ',' << s.stress << ',';
            for (const SyllablePhone& p : s.phones)
                out << '[' << p.code << ',' << p.startMs << ',' << p.stopMs << ',' << p.display
                    << ']';
            out << ']';
        }
        out << ']';
    }
    return out.str();
}

// The words of an item as the definition file shows them, matched to what was said.
std::vector<SpokenWord> itemWords(const SourceItem& item, const SpokenItem& said) {
    std::vector<SpokenWord> words = said.words;
    const std::vector<std::string> texts =
        item.kind == ItemKind::Word ? std::vector<std::string>{item.text} : wordsOf(item.text);
    if (texts.size() != words.size())
        throw std::runtime_error(item.where + ": \"" + item.text + "\" was said as " +
                                 std::to_string(words.size()) + " words");
    for (size_t i = 0; i < words.size(); ++i) words[i].text = texts[i];
    return words;
}

// The number of distinct words the labels' phonemes belong to.
size_t spokenWordCount(const std::vector<speechgen::Label>& labels) {
    std::set<int> words;
    for (const speechgen::Label& l : labels)
        if (l.code != speechgen::kSilenceCode) words.insert(l.word);
    return words.size();
}

// The codes of a word said alone with the voice's own settings (kept for the run).
std::vector<int> isolatedCodes(const TeacherVoice& voice, const std::string& word) {
    static std::map<std::pair<std::string, std::string>, std::vector<int>> cache;
    const auto key = std::make_pair(voice.synthVoice, word);
    auto found = cache.find(key);
    if (found != cache.end()) return found->second;
    speechgen::Options plain;
    plain.variation.enabled = false;
    speechgen::UtteranceParams params;
    params.synth.voice = voice.synthVoice;
    speechgen::Utterance u = speak(word, params, plain);
    resolveLinkingMarks(u.labels);
    std::vector<int> codes;
    for (const speechgen::Label& l : u.labels)
        if (l.code != speechgen::kSilenceCode) codes.push_back(l.code);
    cache[key] = codes;
    return codes;
}

}  // namespace

speechgen::Utterance speak(const std::string& text, const speechgen::UtteranceParams& params,
                           const speechgen::Options& options) {
    const std::string& voice = params.synth.voice;
    if (speechgen::isFliteVoice(voice)) return speechgen::makeFliteUtterance(text, params, options);
    if (speechgen::isFestivalVoice(voice))
        return speechgen::makeFestivalUtterance(text, params, options);
    return speechgen::makeUtterance(text, params, options);
}

const std::vector<TeacherVoice>& teacherVoices() {
    // A learner imitates the teacher and is scored against the teacher's word data, so the
    // teacher should sound like a person. Torvin is flite's rms, a statistical voice made from
    // recordings of an American man: scored against a person's recordings, its word data lets
    // the right word beat a word one sound away clearly more often than espeak-ng's formant
    // voice. Lessa stays espeak-ng's en-us+f2: flite's slt, the one American woman's voice we
    // can install outside the held-out set, did worse (scripts/evaluate with TORVIN_VOICE /
    // LESSA_VOICE compares voices). A teacher may be a training voice, never a held-out one;
    // the two teachers need not be of one synthesiser.
    static const std::vector<TeacherVoice> voices = {{"Torvin", "flite:rms", true},
                                                     {"Lessa", "en-us+f2", false}};
    return voices;
}

std::string recordingName(const std::string& key, bool male) {
    return key + (male ? "M" : "F") + ".wav";
}

std::string displayName(const std::string& key, bool male) {
    return key + (male ? "M" : "F") + ".spt";
}

std::vector<int> accentCodes() {
    std::vector<int> codes;
    for (int c = 1; c <= 17; ++c) codes.push_back(c);
    for (int c = -1; c >= -34; --c) codes.push_back(c);
    return codes;
}

DefinitionFiles definitionFiles(
    const Course& course, const std::map<std::string, std::map<std::string, SpokenItem>>& spoken,
    const std::vector<TeacherVoice>& voices) {
    DefinitionFiles files;
    std::ostringstream thi, ass, mnp;
    for (const Theme& theme : course.themes) {
        for (const SourceItem& item : theme.items) {
            for (const TeacherVoice& voice : voices) {
                const auto& said = spoken.at(voice.name).at(item.key);
                const char* kindField = item.kind == ItemKind::RolePlay
                                            ? (item.teacherTurn ? "TEACHER" : "STUDENT")
                                            : kindText(item.kind);
                thi << kAccentName << ',' << theme.name << '_' << levelText(theme.level) << ",["
                    << item.text << "]," << kindText(item.kind) << ','
                    << (voice.male ? "MALE" : "FEMALE") << ",["
                    << recordingName(item.key, voice.male) << "]," << kindField << ",["
                    << item.definition << "]," << wordsField(itemWords(item, said)) << '\n';
            }
        }
    }
    for (const AssessmentSource& a : course.assessments)
        for (const TeacherVoice& voice : voices)
            for (const std::string& item : a.items)
                ass << kAccentName << ',' << a.name << ',' << levelText(a.level) << ','
                    << (voice.male ? "MALE" : "FEMALE") << ",[" << item << "]\n";
    for (const PairLessonSource& p : course.pairs)
        for (const TeacherVoice& voice : voices)
            mnp << kAccentName << ",[" << p.name << "]," << (voice.male ? "MALE" : "FEMALE") << ",["
                << p.first << "],[" << p.second << "]," << p.firstCode << ',' << p.secondCode
                << '\n';
    files.themeItems = thi.str();
    files.assessments = ass.str();
    files.minimalPairs = mnp.str();
    return files;
}

BuildSummary buildCourse(const BuildOptions& options) {
    const auto log = [&](const std::string& line) {
        if (options.log) options.log(line);
    };
    const Course course = readCourse(options.sources);
    const std::vector<TeacherVoice>& voices =
        options.voices.empty() ? teacherVoices() : options.voices;

    // One recording per key: the first item of the key says what and how many words.
    std::map<std::string, const SourceItem*> byKey;
    for (const Theme& t : course.themes)
        for (const SourceItem& item : t.items) byKey.emplace(item.key, &item);

    const fs::path out(options.out);
    const fs::path scratch = out / "scratch";
    std::error_code ec;
    fs::create_directories(scratch, ec);
    fs::path models = fs::path(options.models);
    if (models.filename().empty()) models = models.parent_path();
    const std::string dataRoot = models.parent_path().string() + "/";
    if (!fs::is_directory(models, ec) || models.filename() != "datafiles_dat")
        throw std::runtime_error(options.models +
                                 ": not a datafiles_dat folder of the engine's models");

    BuildSummary summary;
    std::map<std::string, std::map<std::string, SpokenItem>> spoken;
    const speechgen::Options synthOptions = teacherOptions();
    std::vector<std::string> failures;
    for (const TeacherVoice& voice : voices) {
        lumerise::LumeriseEngine engine;
        const std::string paths = dataRoot + "," + scratch.string() + "/";
        if (!engine.LoadModels(paths.c_str(), voice.male, voice.name.c_str()))
            throw std::runtime_error("the models in " + options.models +
                                     " could not be loaded: " + engine.lastError);
        const fs::path folder = out / "words_dat" / voice.name;
        fs::create_directories(folder, ec);
        int done = 0;
        for (const auto& [key, item] : byKey) {
            const std::string where = voice.name + " \"" + item->text + "\" (" + item->where + ")";
            try {
                const speechgen::UtteranceParams params = speechgen::drawParams(
                    options.seed, voice.synthVoice, item->say, 0, synthOptions);
                speechgen::Utterance u = speak(item->say, params, synthOptions);
                resolveLinkingMarks(u.labels);
                std::vector<std::string> texts = item->kind == ItemKind::Word
                                                     ? std::vector<std::string>{item->text}
                                                     : wordsOf(item->text);
                // A word item is one word however the synthesiser split it.
                if (item->kind == ItemKind::Word)
                    for (speechgen::Label& l : u.labels)
                        if (l.code != speechgen::kSilenceCode) l.word = 0;
                if (item->kind != ItemKind::Word && spokenWordCount(u.labels) != texts.size()) {
                    std::vector<std::vector<int>> isolated;
                    for (const std::string& w : texts) isolated.push_back(isolatedCodes(voice, w));
                    realignWords(u.labels, isolated);
                }
                const auto phones = phonesByWord(u.labels, texts.size());
                SpokenItem said;
                said.words = spokenWords(phones, texts, speechgen::kOutputRate);
                std::vector<Phone> flat;
                for (const auto& w : phones) flat.insert(flat.end(), w.begin(), w.end());
                for (const Phone& p : flat) said.codes.push_back(p.code);
                const TeacherWordData data = teacherWordData(engine, u.pcm, flat);
                writeFile(folder / recordingName(key, voice.male),
                          waveBytes(u.pcm, speechgen::kOutputRate));
                writeFile(folder / displayName(key, voice.male),
                          displaySampleBytes(u.pcm, flat.front().start, flat.back().end));
                writeFile(folder / (key + "_all.dat"), combinedWordText(data));
                summary.recordedSeconds +=
                    static_cast<double>(u.pcm.size()) / speechgen::kOutputRate;
                spoken[voice.name][key] = std::move(said);
            } catch (const std::exception& e) {
                // Every failing item is named at once, so one run shows all that needs fixing.
                failures.push_back(where + ": " + e.what());
            }
            if (++done % 50 == 0)
                log(voice.name + ": " + std::to_string(done) + " of " +
                    std::to_string(byKey.size()) + " recordings");
        }
        summary.recordings = static_cast<int>(byKey.size());
    }
    if (!failures.empty()) {
        std::string text;
        for (const std::string& f : failures) text += (text.empty() ? "" : "\n") + f;
        throw std::runtime_error(text);
    }
    fs::remove_all(scratch, ec);

    // Each sound lesson word must hold its sound as both teachers say it (every word that does
    // not is named at once). A sound a teacher voice never makes anywhere in the course (an
    // allophone its synthesiser does not produce, such as the flap or the glottal stop of
    // flite's voices) is no fault of the word: its lesson keeps the words, said as the voice
    // says them, and the log names the sound.
    std::map<std::string, std::set<int>> made;
    for (const auto& [voice, items] : spoken)
        for (const auto& [key, said] : items) made[voice].insert(said.codes.begin(), said.codes.end());
    std::set<std::pair<std::string, int>> noted;
    for (const Theme& t : course.themes)
        for (const SourceItem& item : t.items)
            for (int code : item.soundCodes)
                for (const TeacherVoice& voice : voices) {
                    const auto& codes = spoken[voice.name][item.key].codes;
                    if (std::find(codes.begin(), codes.end(), code) != codes.end()) continue;
                    if (!made[voice.name].count(code)) {
                        if (noted.insert({voice.name, code}).second)
                            log(voice.name + " never says the sound " + std::to_string(code) +
                                ": its lesson words are said without it");
                        continue;
                    }
                    failures.push_back(item.where + ": " + voice.name + " says \"" + item.text +
                                       "\" without the sound " + std::to_string(code));
                }
    if (!failures.empty()) {
        std::string text;
        for (const std::string& f : failures) text += (text.empty() ? "" : "\n") + f;
        throw std::runtime_error(text);
    }

    const DefinitionFiles files = definitionFiles(course, spoken, voices);
    writeFile(out / kThemeItemsFileName, files.themeItems);
    writeFile(out / kAssessmentFileName, files.assessments);
    writeFile(out / kMinimalPairsFileName, files.minimalPairs);

    const fs::path pack = out / kPackFileName;
    ContentPackWriter writer(QString::fromStdString(pack.string()));
    const auto check = [&](bool ok) {
        if (!ok) throw std::runtime_error(pack.string() + ": " + writer.errorText().toStdString());
    };
    check(writer.open());
    check(writer.addFile(kThemeItemsFileName, QByteArray::fromStdString(files.themeItems)));
    check(writer.addFile(kAssessmentFileName, QByteArray::fromStdString(files.assessments)));
    check(writer.addFile(kMinimalPairsFileName, QByteArray::fromStdString(files.minimalPairs)));
    for (const TeacherVoice& voice : voices)
        for (const auto& entry : byKey) {
            const std::string& key = entry.first;
            for (const std::string& name :
                 {recordingName(key, voice.male), displayName(key, voice.male), key + "_all.dat"}) {
                const fs::path file = out / "words_dat" / voice.name / name;
                check(writer.addFileFrom(QString::fromStdString(voice.name + "\\" + name),
                                         QString::fromStdString(file.string())));
            }
        }
    check(writer.commit());
    summary.packBytes = static_cast<int64_t>(fs::file_size(pack, ec));

    // Counts.
    summary.themes = static_cast<int>(course.themes.size());
    for (const Theme& t : course.themes)
        for (const SourceItem& item : t.items) {
            if (item.kind == ItemKind::Sentence) ++summary.sentences;
            if (item.kind == ItemKind::RolePlay) ++summary.rolePlayLines;
            if (item.kind == ItemKind::Word) ++summary.words;
            if (!item.soundCodes.empty()) ++summary.soundLessonWords;
        }
    summary.pairLessons = static_cast<int>(course.pairs.size());
    summary.assessments = static_cast<int>(course.assessments.size());
    for (const AssessmentSource& a : course.assessments)
        summary.assessmentItems += static_cast<int>(a.items.size());
    for (int code : accentCodes()) {
        summary.lessonWordsByCode[code] = 0;
        bool said = false;
        for (const auto& [voice, codes] : made) said = said || codes.count(code) > 0;
        if (!said) summary.neverSaid.insert(code);
    }
    std::set<std::string> counted;
    for (const Theme& t : course.themes)
        for (const SourceItem& item : t.items) {
            if (item.kind != ItemKind::Word || item.text.size() <= 4 || item.definition.empty() ||
                upper(item.definition).find("NOT DEFINED") != std::string::npos ||
                !counted.insert(upper(item.text)).second)
                continue;
            // A sound counts for the word when any teacher says it there: the teachers may be
            // of different synthesisers, and one may lack a sound (the flap, the glottal stop)
            // that the other makes.
            std::set<int> codes;
            for (const TeacherVoice& voice : voices) {
                const std::vector<int>& said = spoken[voice.name][item.key].codes;
                codes.insert(said.begin(), said.end());
            }
            for (int c : codes)
                if (summary.lessonWordsByCode.count(c)) ++summary.lessonWordsByCode[c];
        }
    return summary;
}

}  // namespace varnolt::coursebuilder
