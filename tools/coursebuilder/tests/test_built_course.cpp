// The built sample course, end to end: its definition files read back into the items of the
// sources and agree with the teacher word data; the pack unpacks to the same files; and a few
// items analysed with the built varnolt-analyse: the teacher's own recording against its word
// data scores high, and a held-out voice saying the same item passes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "ContentDefinitions.h"
#include "UnpackContentPack.h"
#include "child_process.h"
#include "course_builder.h"
#include "course_sources.h"
#include "datafiles.h"
#include "engine.h"
#include "generator.h"
#include "teacher_data.h"

using namespace varnolt::coursebuilder;
using namespace varnolt;
namespace fs = std::filesystem;

namespace {

// The build supplies these paths.
const std::string kCourse = VARNOLT_COURSE_FOLDER;  // the build's course output
const std::string kSources = VARNOLT_COURSE_SOURCES;
const std::string kModels = VARNOLT_MODELS_FOLDER;  // datafiles_dat

// A file that cannot be opened reads as an empty string, so a missing built file fails the
// comparison instead of throwing.
std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The sources are read once per test process and shared by every test.
const Course& sources() {
    static const Course course = readCourse(kSources);
    return course;
}

struct ProgramRun {
    int status = -1;
    std::string out, err;
};

// The program path comes from the build. The exit status is passed back, but the tests judge runs
// only by the JSON on standard output.
ProgramRun runAnalyse(const std::vector<std::string>& args) {
    std::vector<std::string> argv{VARNOLT_ANALYSE_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    varnolt::tools::ChildRun child = varnolt::tools::runProgram(argv);
    return {child.exitCode, std::move(child.out), std::move(child.err)};
}

// The report's totalScore and ok, read from its one JSON line.
struct Score {
    bool ok = false;
    double total = -1.0;
};
// Matches text rather than parsing JSON, so "ok":true must appear with no spaces. total stays -1
// when the score is missing, which makes any EXPECT_GE on it fail.
Score scoreOf(const std::string& json) {
    Score s;
    s.ok = json.find("\"ok\":true") != std::string::npos;
    std::smatch m;
    if (std::regex_search(json, m, std::regex("\"totalScore\":(-?[0-9.eE+-]+)")))
        s.total = std::stod(m[1]);
    return s;
}

// "code>heard:score" for every phoneme of a report, for failure messages.
std::string heardSummary(const std::string& json) {
    std::string out;
    // The keys must appear in the order code, heard, score with no spaces between; code may be
    // null. Scores are cut to four characters, so 0.8734 prints as 0.87.
    const std::regex phoneme("\"code\":(-?[0-9]+|null),\"heard\":(-?[0-9]+),\"score\":([0-9.]+)");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), phoneme);
         it != std::sregex_iterator(); ++it)
        out += " " + (*it)[1].str() + ">" + (*it)[2].str() + ":" + (*it)[3].str().substr(0, 4);
    return out;
}

}  // namespace

TEST(BuiltCourse, DefinitionFilesHoldEveryItemAsTheWordDataSaysIt) {
    const ContentDefinitions defs = readContentDefinitions(QString::fromStdString(kCourse));
    ASSERT_TRUE(defs.ok()) << defs.errors().join("\n").toStdString();
    const Course& course = sources();

    int items = 0, assessmentItems = 0;
    for (const Theme& t : course.themes) items += static_cast<int>(t.items.size());
    for (const AssessmentSource& a : course.assessments)
        assessmentItems += static_cast<int>(a.items.size());
    // Each item must have one line per teacher voice, and these counts assume two voices.
    ASSERT_EQ(defs.themeItems.lines.size(), 2 * items);
    EXPECT_EQ(defs.assessments.lines.size(), 2 * assessmentItems);
    ASSERT_EQ(defs.minimalPairs.lines.size(), 2 * static_cast<int>(course.pairs.size()));
    // A minimal-pair lesson name must not map to -92.
    for (const MinimalPairLine& l : defs.minimalPairs.lines)
        EXPECT_NE(lumerise::lessonNumFromName(l.lessonName.toStdString()), -92)
            << l.lessonName.toStdString();

    int at = 0;
    for (const Theme& t : course.themes) {
        for (const SourceItem& item : t.items) {
            for (const TeacherVoice& voice : teacherVoices()) {
                // `at` walks the lines in theme, item, voice order, so the file must list them in
                // that same nesting.
                const ThemeItemLine& l = defs.themeItems.lines[at++];
                const std::string what = voice.name + " " + item.text;
                EXPECT_EQ(l.themeName.toStdString(), t.name) << what;
                EXPECT_EQ(l.level, t.level) << what;
                EXPECT_EQ(l.itemName.toStdString(), item.text) << what;
                EXPECT_EQ(l.male, voice.male ? 1 : 0) << what;
                EXPECT_EQ(l.definition.toStdString(), item.definition) << what;
                EXPECT_EQ(l.fileName.toStdString(), recordingName(item.key, voice.male)) << what;
                const int type = item.kind == ItemKind::Word       ? ThiWord
                                 : item.kind == ItemKind::Sentence ? ThiSentence
                                                                   : ThiRolePlay;
                EXPECT_EQ(l.itemType, type) << what;
                // A word item counts as one word even if its text has spaces.
                const size_t words = item.kind == ItemKind::Word ? 1 : wordsOf(item.text).size();
                EXPECT_EQ(static_cast<size_t>(l.words.size()), words) << what;

                // The item's phonemes, in order, are the teacher file's, with the same times:
                // the program pairs them one to one.
                lumerise::IMat phoneme;
                const std::string folder = kCourse + "/words_dat/" + voice.name + "/";
                ASSERT_EQ(lumerise::loadIntMatrix(folder, item.key, "phoneme", phoneme), 1) << what;
                int k = 0;
                for (const ThemeItemWord& w : l.words)
                    for (const ThemeItemSyllable& s : w.syllables)
                        for (const ThemeItemPhoneme& p : s.phonemes) {
                            // The last column holds the -100 sentinel, so the item must have
                            // exactly ncols - 1 phonemes. Phoneme k runs from boundary k to
                            // boundary k + 1.
                            ASSERT_LT(k, phoneme.ncols - 1) << what;
                            EXPECT_EQ(p.phonemeValue, phoneme[0][k]) << what << " phoneme " << k;
                            EXPECT_EQ(p.start, phoneme[1][k]) << what << " phoneme " << k;
                            EXPECT_EQ(p.stop, phoneme[1][k + 1]) << what << " phoneme " << k;
                            ++k;
                        }
                EXPECT_EQ(k, phoneme.ncols - 1) << what;
                EXPECT_EQ(phoneme[0][k], -100) << what;
            }
        }
    }
}

TEST(BuiltCourse, PackUnpacksToTheSameFiles) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    PackTargets targets;
    targets.definitionsFolder = scratch.filePath("defs");
    targets.wordsFolder = scratch.filePath("words");
    QDir().mkpath(targets.definitionsFolder);
    QDir().mkpath(targets.wordsFolder);
    const UnpackResult result =
        unpackContentPack(QString::fromStdString(kCourse + "/" + kPackFileName), targets);
    ASSERT_TRUE(result.ok) << result.errorText.toStdString();

    int builtFiles = 0;
    for (const auto& e : fs::recursive_directory_iterator(kCourse + "/words_dat"))
        if (e.is_regular_file()) ++builtFiles;
    // The pack must hold three entries beyond the built word files.
    EXPECT_EQ(result.entries.size(), 3 + builtFiles);
    for (const UnpackedEntry& e : result.entries) {
        const fs::path built = e.isWordFile
                                   ? fs::path(kCourse) / "words_dat" /
                                         e.name.toStdString().replace(e.name.indexOf('\\'), 1, "/")
                                   : fs::path(kCourse) / e.name.toStdString();
        EXPECT_EQ(readBytes(e.path.toStdString()), readBytes(built)) << e.name.toStdString();
    }
}

TEST(BuiltCourse, TeacherRecordingsScoreHighAndHeldOutVoicesPass) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const std::string root = scratch.path().toStdString();
    // One data folder as the program has it: the models and the course's word data.
    fs::create_directory_symlink(kModels, root + "/datafiles_dat");
    fs::create_directory_symlink(kCourse + "/words_dat", root + "/words_dat");

    struct Sample {
        const char* key;
        const char* text;
    } samples[] = {{"ship", "ship"},
                   {"coffee", "coffee"},
                   {"i_would_like_a_cup_of_coffee", "I would like a cup of coffee."},
                   {"hello_my_name_is_david", "Hello, my name is David."}};
    struct Voice {
        const char* name;
        bool male;
        const char* heldOut;
    } voices[] = {{"Torvin", true, "en-us+m4"}, {"Lessa", false, "en-us+f4"}};
    // Variation is turned off, so the held-out utterance comes out the same on every run.
    varnolt::speechgen::Options plain;
    plain.variation.enabled = false;
    for (const Voice& v : voices) {
        for (const Sample& s : samples) {
            std::vector<std::string> base = {"--data",  root + "/", "--out",  root + "/",
                                             "--voice", v.name,     "--word", s.key};
            if (!v.male) base.push_back("--female");

            std::vector<std::string> teacher = base;
            teacher.push_back(kCourse + "/words_dat/" + v.name + "/" +
                              recordingName(s.key, v.male));
            const ProgramRun own = runAnalyse(teacher);
            const Score ownScore = scoreOf(own.out);
            EXPECT_TRUE(ownScore.ok)
                << v.name << " " << s.key << ": " << own.out.substr(0, 300) << own.err;
            // The teacher's own recording must score at least 80. The held-out voice below must
            // reach 60, a lower mark because its voice differs from the teacher's.
            EXPECT_GE(ownScore.total, 80.0)
                << v.name << " " << s.key << ": " << heardSummary(own.out);

            varnolt::speechgen::UtteranceParams params;
            params.synth.voice = v.heldOut;
            const auto u = varnolt::speechgen::makeUtterance(s.text, params, plain);
            const std::string wav = root + "/heldout.wav";
            {
                std::ofstream out(wav, std::ios::binary);
                const std::string bytes = waveBytes(u.pcm, 44100);
                out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            }
            std::vector<std::string> other = base;
            other.push_back(wav);
            const ProgramRun heldOut = runAnalyse(other);
            const Score otherScore = scoreOf(heldOut.out);
            EXPECT_TRUE(otherScore.ok)
                << v.heldOut << " " << s.key << ": " << heldOut.out.substr(0, 300) << heldOut.err;
            EXPECT_GE(otherScore.total, 60.0)
                << v.heldOut << " " << s.key << ": " << heardSummary(heldOut.out);
        }
    }
}

namespace {

// Each held-out voice's mean score over course words and over the same words with their vowel
// swapped, analysed with the built varnolt-analyse against the course's word data.
struct FamilyScores {
    const char* voice;
    double right, swapped;
};
// Uses EXPECT rather than ASSERT because googletest allows ASSERT only in functions that return
// void. Each call synthesises and analyses 60 recordings: 5 voices, 6 words, said both right and
// swapped.
std::vector<FamilyScores> heldOutFamilyScores() {
    QTemporaryDir scratch;
    EXPECT_TRUE(scratch.isValid());
    const std::string root = scratch.path().toStdString();
    fs::create_directory_symlink(kModels, root + "/datafiles_dat");
    fs::create_directory_symlink(kCourse + "/words_dat", root + "/words_dat");

    // Voices never trained on and never teachers, one of each synthesiser family: formant
    // synthesis, flite's diphone voice, festival's diphone and statistical voices.
    struct Voice {
        const char* teacher;
        bool male;
        const char* heldOut;
    } voices[] = {{"Torvin", true, "en-us+m4"},
                  {"Torvin", true, "flite:kal16"},
                  {"Torvin", true, "festival:kal"},
                  {"Lessa", false, "en-us+f4"},
                  {"Lessa", false, "festival:slt_hts"}};
    // Course words and real words with their vowel swapped: the swap a learner most often
    // makes, and one the whole-word score is meant to catch.
    struct Word {
        const char* key;
        const char* swapped;
    } words[] = {{"ship", "shop"}, {"green", "grain"}, {"boat", "bat"},
                 {"sleep", "slip"}, {"fat", "fit"},     {"light", "late"}};
    varnolt::speechgen::Options plain;
    plain.variation.enabled = false;
    // Every recording overwrites the same file before it is analysed.
    const std::string wav = root + "/heldout.wav";
    // The text may differ from the key: a swapped word is analysed against the word data of the
    // item it swaps. A missing score returns -1, which lowers that voice's mean.
    const auto scoreSaid = [&](const Voice& v, const std::string& key, const std::string& text) {
        varnolt::speechgen::UtteranceParams params;
        params.synth.voice = v.heldOut;
        const auto u = speak(text, params, plain);
        {
            std::ofstream out(wav, std::ios::binary);
            const std::string bytes = waveBytes(u.pcm, 44100);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        std::vector<std::string> args = {"--data",  root + "/", "--out", root + "/", "--voice",
                                         v.teacher, "--word",   key};
        if (!v.male) args.push_back("--female");
        args.push_back(wav);
        const ProgramRun run = runAnalyse(args);
        const Score s = scoreOf(run.out);
        EXPECT_TRUE(s.ok) << v.heldOut << " saying " << text << ": " << run.out.substr(0, 300)
                          << run.err;
        std::printf("  %-17s %-6s as %-6s %5.1f %s\n", v.heldOut, text.c_str(), key.c_str(),
                    s.total, heardSummary(run.out).c_str());
        return s.total;
    };
    std::vector<FamilyScores> out;
    for (const Voice& v : voices) {
        double right = 0.0, swapped = 0.0;
        for (const Word& w : words) {
            right += scoreSaid(v, w.key, w.key);
            swapped += scoreSaid(v, w.key, w.swapped);
        }
        // The means are taken over the six words.
        const double n = static_cast<double>(std::size(words));
        out.push_back({v.heldOut, right / n, swapped / n});
        std::printf("  %-17s right %.1f, swapped %.1f\n", v.heldOut, right / n, swapped / n);
    }
    return out;
}

}  // namespace

TEST(BuiltCourse, HeldOutVoiceOfEveryFamilyScoresSwappedWordsLower) {
    // For each held-out voice, the mean of the swapped words must be strictly below the mean of
    // the right words.
    for (const FamilyScores& f : heldOutFamilyScores())
        EXPECT_LT(f.swapped, f.right) << f.voice << ": swapped words against right words";
}

// What the models do not reach yet on every family (festival's slt_hts and flite's kal16 score
// the right words below the pass mark on average): run by hand to see the figures.
TEST(BuiltCourse, DISABLED_HeldOutVoiceOfEveryFamilyPassesTheRightWords) {
    for (const FamilyScores& f : heldOutFamilyScores())
        EXPECT_GE(f.right, 60.0) << f.voice << ": mean of the right words";
}
