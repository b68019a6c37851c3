/*
 * Runs the --course mode: it analyses one recording of a course item through the program's
 * AnalysisClient instead of calling the engine directly. runCourseTool makes sure a
 * QCoreApplication exists, parses the options and maps exceptions to exit statuses. runCourse
 * reads the recording, opens the course database without creating one, looks up the item, loads
 * the models and runs the analysis. Two JSON lines follow. engineReport reshapes the client's
 * engine output into the single-recording AnalysisReport, and clientJson writes the client's
 * scores, words, syllables and phonemes, calling writeSyllable for each syllable.
 */
#include "course_mode.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "analyse_session.h"
#include "analyse_tool.h"
#include "analysis/AnalysisClient.h"
#include "analysis/CourseItem.h"
#include "analysis/PhonemeTable.h"
#include "config/AppConfig.h"
#include "config/AppFolders.h"
#include "data/ContentRepository.h"
#include "data/Database.h"
#include "json_writer.h"
#include "recording.h"
#include "teacher_phonemes.h"

namespace varnolt::tools {

namespace {

const char* const kProgram = "varnolt-analyse";

// Bad command lines. They are reported with a pointer to --course --help and status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Input that cannot be used: a missing or damaged database, an unknown item, missing models.
struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Paths and texts exactly as given; runCourse checks them and fills in the defaults.
struct CourseOptions {
    bool help = false;
    std::optional<std::string> db, item, voice, data, out, file;
};

CourseOptions parseCourseArguments(const std::vector<std::string>& args) {
    CourseOptions o;
    bool onlyFiles = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Same rules as the main parser: a lone "-", an empty argument and anything after "--" are
        // the recording.
        if (onlyFiles || a.empty() || a[0] != '-' || a == "-") {
            if (o.file) throw UsageError("more than one recording given: " + *o.file + " and " + a);
            o.file = a;
            continue;
        }
        // "--" ends the options. The mode flag --course may appear anywhere among the arguments
        // and is skipped.
        if (a == "--") {
            onlyFiles = true;
        } else if (a == "--course") {
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else {
            std::optional<std::string>* slot = nullptr;
            if (a == "--db")
                slot = &o.db;
            else if (a == "--item")
                slot = &o.item;
            else if (a == "--voice")
                slot = &o.voice;
            else if (a == "--data")
                slot = &o.data;
            else if (a == "--out")
                slot = &o.out;
            else
                throw UsageError("unknown option " + a + " (with --course)");
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            // Repeats and empty values are refused as in the main parser, checked inline here.
            if (*slot) throw UsageError(a + " given twice");
            if (args[i + 1].empty()) throw UsageError(a + " needs a non-empty value");
            *slot = args[++i];
        }
    }
    // --help skips the checks for required options.
    if (o.help) return o;
    // --db, --voice, --data and --out have defaults, chosen in runCourse.
    if (!o.item) throw UsageError("--course needs --item \"TEXT\"");
    if (!o.file) throw UsageError("no recording given");
    return o;
}

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}
std::string ss(const QString& text) {
    return text.toStdString();
}

// Throws UsageError, since the folder comes from the command line. The result is the absolute path
// with a trailing slash.
QString folderOf(const std::string& dir, const char* what) {
    const QFileInfo info(qs(dir));
    if (!info.isDir()) throw UsageError(std::string("the ") + what + " " + dir + " does not exist");
    return AppFolders::withTrailingSlash(info.absoluteFilePath());
}

// The engine's outputs in the JSON form of the single-recording mode; the expected codes are
// the item's own, in item order.
AnalysisReport engineReport(const AnalysisClient& client, const CourseItem& course,
                            const std::string& file, const std::string& dataRoot, bool ok,
                            const QString& status, double elapsedMs) {
    const EngineOutput& o = client.lastOutput();
    AnalysisReport report;
    report.file = file;
    report.word = ss(course.key);
    // ok holds only when the client call and the engine output both report success.
    report.ok = ok && o.ok;
    report.totalScore = o.totalScore;
    if (!report.ok) {
        const QString engineText = client.lastEngineError();
        // The engine's error text comes first and the client's status is the fallback. The fixed
        // text keeps error non-empty when both are empty.
        report.error = ss(engineText.isEmpty() ? status : engineText);
        if (report.error.empty()) report.error = "the analysis failed without an error text";
    }
    // The expected codes come from the item's words, syllables and phonemes, flattened in that
    // order.
    std::vector<int> codes;
    for (const Word& w : course.item.words)
        for (const Syllable& s : w.syllables)
            for (const SyllablePhoneme& p : s.phonemes) codes.push_back(p.phonemeValue);
    const int count = int(qMin(o.phonScores.size(), o.heardPhon.size()));
    // When the item's phoneme count differs from the number the engine scored, the codes are read
    // from the teacher's word files instead. If those give nothing, codes ends up empty.
    if (count != int(codes.size())) {
        const auto fromFiles = expectedPhonemeCodes(dataRoot, ss(course.speaker.name), report.word);
        codes = fromFiles ? *fromFiles : std::vector<int>{};
    }
    // Codes are written only after a successful analysis with matching counts. Otherwise every
    // phoneme's code stays absent.
    const bool codesFit = report.ok && count == int(codes.size());
    // Each boundary list holds all start times followed by all end times, so half its size is the
    // number of phonemes with times. For example, userBnd of size 6 and expBnd of size 8 give 3
    // columns, and phoneme 1 then runs from userBnd[1] to userBnd[4].
    const int columns = int(qMin(o.userBnd.size(), o.expBnd.size())) / 2;
    for (int k = 0; k < count; ++k) {
        PhonemeResult p;
        if (codesFit) p.code = codes[size_t(k)];
        p.heard = o.heardPhon[k];
        p.score = o.phonScores[k];
        // Phonemes beyond the boundary columns keep their times unset.
        if (k < columns) {
            p.userStartMs = o.userBnd[k];
            p.userEndMs = o.userBnd[columns + k];
            p.teacherStartMs = o.expBnd[k];
            p.teacherEndMs = o.expBnd[columns + k];
        }
        report.phonemes.push_back(p);
    }
    // The client keeps points as (F2, F1); the report gives (F1, F2).
    for (int v = 0; v < o.userTracks.size() && v < o.teacherTracks.size(); ++v) {
        VowelTrack track;
        for (const VowelPlotPoint& point : o.userTracks[v])
            track.user.push_back({point.second, point.first});
        for (const VowelPlotPoint& point : o.teacherTracks[v])
            track.teacher.push_back({point.second, point.first});
        report.vowelTracks.push_back(track);
    }
    report.userPitch.assign(o.userPitch.begin(), o.userPitch.end());
    report.teacherPitch.assign(o.teacherPitch.begin(), o.teacherPitch.end());
    report.userLoud.assign(o.userLoud.begin(), o.userLoud.end());
    report.teacherLoud.assign(o.teacherLoud.begin(), o.teacherLoud.end());
    report.normGain = o.normGain;
    report.wordStart = o.wordStart;
    report.wordEnd = o.wordEnd;
    report.elapsedMs = elapsedMs;
    return report;
}

// Writes one syllable object: the learner's values with the teacher's alongside. Teacher phonemes
// are matched by position. Where the teacher syllable has fewer phonemes, the expected code and
// the teacher times are null.
void writeSyllable(JsonWriter& w, const SyllableResult& learner, const SyllableResult& teacher) {
    w.beginObject();
    w.key("text");
    w.string(ss(learner.text));
    w.key("score");
    w.number(learner.score);
    w.key("durationMs");
    w.integer(learner.duration);
    w.key("teacherDurationMs");
    w.integer(teacher.duration);
    w.key("pitch");
    w.number(learner.pitch);
    w.key("teacherPitch");
    w.number(teacher.pitch);
    w.key("loudness");
    w.number(learner.loudness);
    w.key("teacherLoudness");
    w.number(teacher.loudness);
    w.key("phonemes");
    w.beginArray();
    for (int k = 0; k < learner.phonemes.size(); ++k) {
        const varnolt::PhonemeResult& p = learner.phonemes[k];
        const varnolt::PhonemeResult* t = k < teacher.phonemes.size() ? &teacher.phonemes[k] : nullptr;
        w.beginObject();
        w.key("code");
        // The expected code is the teacher phoneme's code; heard is the learner's.
        if (t)
            w.integer(t->code);
        else
            w.null();
        w.key("heard");
        w.integer(p.code);
        w.key("score");
        w.number(p.score);
        w.key("scored");
        w.boolean(p.scored);
        w.key("startMs");
        w.integer(p.start);
        w.key("endMs");
        w.integer(p.end);
        w.key("teacherStartMs");
        if (t)
            w.integer(t->start);
        else
            w.null();
        w.key("teacherEndMs");
        if (t)
            w.integer(t->end);
        else
            w.null();
        w.endObject();
    }
    w.endArray();
    w.endObject();
}

// The client's results: the five scores and every word with its syllables and phonemes.
std::string clientJson(const AnalysisClient& client, const CourseItem& course, bool ok,
                       const QString& status, const QString& trimmed) {
    // r holds the client's results of the last analyseRecording.
    const AnalysisResult& r = client.result;
    JsonWriter w;
    w.beginObject();
    w.key("item");
    w.string(ss(course.item.name));
    w.key("key");
    w.string(ss(course.key));
    w.key("voice");
    w.string(ss(course.speaker.name));
    w.key("male");
    w.boolean(course.speaker.male == 1);
    w.key("ok");
    w.boolean(ok);
    w.key("status");
    w.string(ss(status));
    w.key("trimmedRecording");  // only where it stays: in the folder of --out
    // The caller passes an empty path unless --out was given, and the path is also left out after
    // a failed analysis.
    if (ok && !trimmed.isEmpty())
        w.string(ss(trimmed));
    else
        w.null();
    const std::pair<const char*, int> scores[] = {{"overall", r.overall},
                                                  {"pronunciation", r.pronunciation},
                                                  {"pitch", r.pitch},
                                                  {"timing", r.timing},
                                                  {"loudness", r.loudness}};
    // After a failed analysis the scores are null rather than numbers, so a failure cannot pass
    // for a low score.
    for (const auto& [name, value] : scores) {
        w.key(name);
        if (ok)
            w.integer(value);
        else
            w.null();
    }
    w.key("words");
    w.beginArray();
    // After a failed analysis, words is an empty array.
    if (ok)
        for (const WordResult& word : r.wordResults) {
            w.beginObject();
            w.key("word");
            w.string(ss(word.text));
            const std::pair<const char*, int> wordScores[] = {{"pronunciation", word.pronunciation},
                                                              {"pitch", word.pitch},
                                                              {"timing", word.timing},
                                                              {"loudness", word.loudness}};
            for (const auto& [name, value] : wordScores) {
                w.key(name);
                w.integer(value);
            }
            w.key("syllables");
            w.beginArray();
            // Learner and teacher syllables are paired by index.
            for (int s = 0; s < word.learnerSyllables.size(); ++s)
                writeSyllable(w, word.learnerSyllables[s], word.teacherSyllables[s]);
            w.endArray();
            w.endObject();
        }
    w.endArray();
    w.endObject();
    return w.text();
}

// Opens the course database as it is; an empty file would otherwise become a new database.
void openDatabase(Database& db, const QString& file) {
    // A missing file and an empty file both become an InputError before any connection is tried.
    const QFileInfo info(file);
    if (!info.isFile()) throw InputError("the database " + ss(file) + " does not exist");
    if (info.size() == 0)
        throw InputError("the database " + ss(file) + " is empty: it holds no course");
    // With createMissing false, connectTo does not make a database where none exists. Its error
    // text becomes the message.
    if (!db.connectTo(ProgressLocation::Home, file, /*createMissing=*/false))
        throw InputError(ss(db.connectError()));
}

int runCourse(const CourseOptions& o, std::ostream& out, std::ostream& err) {
    // Read first: a damaged recording needs no database or models to be found out.
    std::vector<int16_t> recording;
    // A RecordingError becomes an InputError, so it gives exit status 2.
    try {
        recording = readRecording(*o.file);
    } catch (const RecordingError& e) {
        throw InputError(e.what());
    }

    // config supplies the program folder and the edition, used for the default paths and the item
    // lookup.
    AppConfig config;  // the program folder, as the program finds it
    const QString programFolder = config.programFolder;
    const QString dbFile = o.db ? QFileInfo(qs(*o.db)).absoluteFilePath()
                                : programFolder + QStringLiteral("Data/varnolt.db");
    const QString dataRoot = o.data ? folderOf(*o.data, "data folder")
                                    : programFolder + QStringLiteral("Data/SoundData/");
    // The models receive the data and output folders as one comma-joined text (see
    // startModelLoading below), so a comma in the data folder would split it in the wrong place.
    if (dataRoot.contains(QLatin1Char(',')))
        throw UsageError("the data folder path must not contain a comma: " + ss(dataRoot));
    // Without --out the trimmed recording goes to a temporary folder. scratch keeps it until
    // runCourse returns, and QTemporaryDir removes it then.
    std::unique_ptr<QTemporaryDir> scratch;
    QString outFolder;
    if (o.out) {
        outFolder = folderOf(*o.out, "output folder");
    } else {
        scratch = std::make_unique<QTemporaryDir>();
        if (!scratch->isValid()) throw InputError("no temporary folder can be made");
        outFolder = AppFolders::withTrailingSlash(scratch->path());
    }

    Database db(QStringLiteral("course"));
    openDatabase(db, dbFile);
    // content is declared before client and therefore outlives it; the client keeps a pointer to
    // it.
    ContentRepository content(db);

    CourseItemRequest request;
    request.text = qs(*o.item);
    request.voice = o.voice ? qs(*o.voice) : QString();
    request.edition = config.edition;
    request.dataRoot = dataRoot;
    CourseItem course;
    QString why;
    if (!findCourseItem(content, request, course, why))
        throw InputError(ss(why) + " in " + ss(dbFile));
    // Missing teacher word data is reported before the slow model load, naming both file names
    // that were looked for.
    if (teacherWordDataFile(dataRoot, course.speaker.name, course.key).isEmpty())
        throw InputError("no teacher word data " + ss(course.key) + "_all.dat or " +
                         ss(course.key) + "_phoneme.dat for the item \"" + *o.item + "\" in " +
                         ss(dataRoot) + "words_dat/" + ss(course.speaker.name) + "/");
    // Only a warning: the analysis still runs, but without comparing the teacher's pitch.
    if (course.displayFile.isEmpty())
        err << kProgram << ": warning: the teacher's display samples (.spt) of \"" << *o.item
            << "\" were not found; the teacher's pitch is then not compared\n";

    // phonemes is declared before client, so it outlives the pointer the client keeps.
    PhonemeTable phonemes(&content, programFolder + QStringLiteral("Data/PhonemeImages/"));
    AnalysisClient client;
    // A client without its library objects is not an input problem, so it gives status 1.
    if (!client.created()) throw std::runtime_error("the analysis libraries made no objects");
    client.content = &content;
    client.phonemes = &phonemes;
    // The item's accent is used when it is positive; otherwise the accent found for "US" is used.
    const int us = content.findAccentId(QStringLiteral("US"));
    // Nobody is logged on: the scores are printed, not stored.
    client.context = [&] {
        AnalysisContext c;
        c.currentAccentId = course.item.accentId > 0 ? course.item.accentId : us;
        c.usAccentId = us;
        return c;
    };
    // Default score settings, since no user's preferences apply.
    client.settings = [] { return ScoreSettings{}; };

    // The models load in the background. waitForModels blocks until loading ends and returns false
    // on failure, with the reason in modelError.
    client.startModelLoading(dataRoot + QLatin1Char(',') + outFolder, course.speaker.name,
                             course.speaker.male == 1);
    if (!client.waitForModels())
        throw InputError("cannot load the models from " + ss(dataRoot) + ": " +
                         ss(client.modelError()));

    client.result.teacherWave = course.teacherWave;
    QString status;
    // elapsedMs covers only analyseRecording, not reading the file, opening the database or
    // loading the models.
    const auto started = std::chrono::steady_clock::now();
    const bool ok = client.analyseRecording(QList<int16_t>(recording.begin(), recording.end()),
                                            course.key, status, course.item);
    const double elapsedMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    // Only a folder from --out keeps test.wav after runCourse returns, so only then is its path
    // reported.
    const QString trimmed =
        o.out ? outFolder + QLatin1String(AnalysisClient::kTrimmedRecordingName) : QString();
    // Both lines are written even after a failure, followed by a single flush.
    out << reportJson(engineReport(client, course, *o.file, ss(dataRoot), ok, status, elapsedMs))
        << '\n'
        << clientJson(client, course, ok, status, trimmed) << '\n'
        << std::flush;
    // A failed analysis is also explained on err, in the client's status text.
    if (!ok) err << kProgram << ": the analysis failed: " << ss(status) << '\n';
    return ok ? kExitAnalysed : kExitAnalysisFailed;
}

}  // namespace

std::string courseUsageText() {
    return "Usage: varnolt-analyse --course [--db FILE] --item \"TEXT\" [--voice NAME]\n"
           "                       [--data DIR] [--out DIR] FILE.wav\n"
           "\n"
           "Analyses a recording of a course item the way the program analyses a practice\n"
           "attempt, through its analyser client, and prints two JSON lines: the engine's\n"
           "result (as without --course) and the client's: item, key, voice, male, ok, status,\n"
           "trimmedRecording, overall, pronunciation, pitch, timing, loudness and words (word,\n"
           "its four scores and syllables: text, score, durations, pitch and loudness of both\n"
           "sides, phonemes: code, heard, score, scored, learner and teacher times in ms).\n"
           "\n"
           "  --db FILE      the program's database (default: the seed database in the program\n"
           "                 folder, Data/varnolt.db); nothing is written to it\n"
           "  --item TEXT    the item's text (sentence, word or role-play line), any case\n"
           "  --voice NAME   the teacher voice, Torvin or Lessa (default: the male teacher when\n"
           "                 the item has his recording, else the female one)\n"
           "  --data DIR     folder holding datafiles_dat/ and words_dat/ (default: the\n"
           "                 program folder's Data/SoundData/)\n"
           "  --out DIR      folder the trimmed recording test.wav is written into (default: a\n"
           "                 temporary folder, removed afterwards)\n"
           "\n"
           "Exit status: 0 analysed, 1 the analysis failed, 2 bad usage or unusable input (an\n"
           "unknown item, a missing or damaged database, recording or model set).\n";
}

int runCourseTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // The database driver and the program folder need an application object.
    static int argc = 1;
    // QCoreApplication keeps references to argc and argv, so they are static and outlive the
    // application object.
    static char name[] = "varnolt-analyse";
    static char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    // An existing application object is reused. One made here is destroyed when runCourseTool
    // returns.
    if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);

    CourseOptions o;
    try {
        o = parseCourseArguments(args);
        if (o.help) {
            out << courseUsageText();
            return kExitAnalysed;
        }
        return runCourse(o, out, err);
    } catch (const UsageError& e) {
        err << kProgram << ": " << e.what() << "\nTry '" << kProgram
            << " --course --help' for more information.\n";
        return kExitUsage;
    } catch (const InputError& e) {
        err << kProgram << ": " << e.what() << '\n';
        return kExitUsage;
    } catch (const std::exception& e) {
        err << kProgram << ": " << e.what() << '\n';
        return kExitAnalysisFailed;
    }
}

}  // namespace varnolt::tools
