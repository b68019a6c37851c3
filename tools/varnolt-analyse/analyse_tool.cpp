/*
 * Turns the command-line arguments into either one analysis or a batch run, and maps every outcome
 * to an exit status. runAnalyseTool calls parseArguments, which checks every option and
 * combination up front and throws UsageError at the first problem. A valid Options then goes to
 * runSingle or runBatchList. Both open AnalyseSession objects through openSession, which loads the
 * models and reports a failure on err, and both write one JSON line per recording to out. In a
 * batch, each session after the first gets its own temporary output folder from JobFolders and
 * loads its models on a thread of its own before runBatchJobs shares out the list.
 */
#include "analyse_tool.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "analyse_session.h"
#include "batch_jobs.h"
#include "batch_list.h"
#include "parse_int.h"
#include "recording.h"
#include "teacher_phonemes.h"

namespace varnolt::tools {

namespace fs = std::filesystem;

namespace {

// Prefix of every message written to err.
const char* const kProgram = "varnolt-analyse";

// Thrown only by the argument checks. runAnalyseTool turns it into exit status 2 with a pointer to
// --help, while any other exception gives status 1.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Options {
    bool help = false;
    ModelSettings models;
    // Kept as the text given on the command line. place and pairArg are checked as numbers in
    // parseArguments and converted later in pairOf.
    std::optional<std::string> word, batch, file, pairName, place, pairArg;
    int jobs = 0;  // 0: one per processor
};

// More jobs than this gain nothing on any machine the tool runs on and only cost memory (each
// job holds its own models).
constexpr int kMaxJobs = 64;

// Precondition: dir is not empty, which setOnce guarantees, since back() on an empty string is
// undefined. The separator is added only when missing, so "data" and "data/" both give "data/".
std::string withSeparator(std::string dir) {
    if (dir.back() != '/') dir += '/';
    return dir;
}

// Each value option may appear once and needs a non-empty value. A repeated option is an error;
// the last one does not simply win.
void setOnce(std::optional<std::string>& slot, const std::string& option,
             const std::string& value) {
    if (slot) throw UsageError(option + " given twice");
    if (value.empty()) throw UsageError(option + " needs a non-empty value");
    slot = value;
}

Options parseArguments(const std::vector<std::string>& args) {
    Options o;
    std::optional<std::string> data, out, voice, jobs;
    bool female = false;
    bool onlyFiles = false;
    // Each argument is a recording name, a flag, or a value option. A value option consumes the
    // next argument whatever it looks like, so "--word -x" takes "-x" as the key.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An argument that does not start with '-', an empty argument, a lone "-" and anything
        // after "--" all count as the recording, and only one recording is allowed.
        if (onlyFiles || a.empty() || a[0] != '-' || a == "-") {
            if (o.file) throw UsageError("more than one recording given: " + *o.file + " and " + a);
            o.file = a;
            continue;
        }
        if (a == "--") {
            onlyFiles = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--female") {
            female = true;
        } else {
            std::optional<std::string>* slot = nullptr;
            if (a == "--data")
                slot = &data;
            else if (a == "--out")
                slot = &out;
            else if (a == "--voice")
                slot = &voice;
            else if (a == "--word")
                slot = &o.word;
            else if (a == "--batch")
                slot = &o.batch;
            else if (a == "--pair")
                slot = &o.pairName;
            else if (a == "--place")
                slot = &o.place;
            else if (a == "--pair-arg")
                slot = &o.pairArg;
            else if (a == "--jobs")
                slot = &jobs;
            else
                throw UsageError("unknown option " + a);
            // A value option given as the last argument has nothing to take.
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            setOnce(*slot, a, args[++i]);
        }
    }
    // --help wins over every missing or inconsistent option. Unknown and repeated options have
    // already thrown inside the loop, though.
    if (o.help) return o;

    if (!data) throw UsageError("--data DIR is required");
    // With ec, is_directory does not throw, so a path that cannot be checked simply counts as
    // missing.
    std::error_code ec;
    if (!fs::is_directory(*data, ec))
        throw UsageError("the data folder " + *data + " does not exist");
    // The engine splits its paths text at the first comma.
    if (data->find(',') != std::string::npos)
        throw UsageError("the data folder path must not contain a comma: " + *data);
    // dataRoot, and outputDir below, always end in '/' as ModelSettings expects.
    o.models.dataRoot = withSeparator(*data);
    if (out) {
        if (!fs::is_directory(*out, ec))
            throw UsageError("the output folder " + *out + " does not exist");
        o.models.outputDir = withSeparator(*out);
        // The limit counts the closing '/'. For example, a 100-character path without it becomes
        // 101 characters and is refused.
        if (o.models.outputDir.size() > kMaxOutputDirLength)
            throw UsageError("the output folder path is longer than " +
                             std::to_string(kMaxOutputDirLength) +
                             " characters (with its closing '/'): " + o.models.outputDir);
    }
    // Unknown voice names pass here; openSession only warns about them.
    if (voice) o.models.voice = *voice;
    o.models.male = !female;

    // --jobs is accepted only with a batch. Without it o.jobs stays 0, and runBatchList then uses
    // defaultJobCount.
    if (jobs) {
        if (!o.batch) throw UsageError("--jobs goes with --batch");
        const std::optional<int> n = parseInt(*jobs);
        if (!n || *n < 1 || *n > kMaxJobs)
            throw UsageError("--jobs must be a whole number from 1 to " +
                             std::to_string(kMaxJobs) + ", not " + *jobs);
        o.jobs = *n;
    }
    // In a batch every recording, word and pair comes from the list, so giving any of them here is
    // refused rather than ignored.
    if (o.batch) {
        if (o.word || o.file || o.pairName || o.place || o.pairArg)
            throw UsageError(
                "--batch takes no recording, --word or pair options (they belong in the list)");
        return o;
    }
    if (!o.word) throw UsageError("--word KEY is required");
    if (!o.file) throw UsageError("no recording given");
    // The pair checks run only in single mode.
    if (!o.pairName && (o.place || o.pairArg))
        throw UsageError("--place and --pair-arg need --pair");
    if (o.pairName) {
        if (!o.place) throw UsageError("--pair needs --place 1 or --place 2");
        const std::optional<int> place = parseInt(*o.place);
        if (!place || (*place != 1 && *place != 2))
            throw UsageError("--place must be 1 or 2, not " + *o.place);
        if (o.pairArg && !parseInt(*o.pairArg))
            throw UsageError("--pair-arg must be an integer, not " + *o.pairArg);
    }
    return o;
}

// Precondition: o has passed parseArguments. So when pairName is set, place holds 1 or 2, and
// pairArg, if given, holds an integer; the unchecked dereferences rely on that. Without --pair-arg
// the argument is 0.
std::optional<PairRequest> pairOf(const Options& o) {
    if (!o.pairName) return std::nullopt;
    PairRequest p;
    p.name = *o.pairName;
    p.place = *parseInt(*o.place);
    p.arg = o.pairArg ? *parseInt(*o.pairArg) : 0;
    return p;
}

// Loads the models into a new session; nothing when they cannot be loaded (reported on err).
std::unique_ptr<AnalyseSession> openSession(const ModelSettings& models, std::ostream& err) {
    if (voiceIndex(models.voice) < 0)
        err << kProgram << ": warning: unknown voice " << models.voice
            << "; the engine uses Torvin\n";
    // Per the session header, constructing a session may raise std::bad_alloc. runAnalyseTool
    // reports that with status 1.
    auto session = std::make_unique<AnalyseSession>();
    std::string why;
    // On failure, why holds the engine's own error text.
    if (!session->loadModels(models, why)) {
        err << kProgram << ": cannot load the models from " << models.dataRoot << ": " << why
            << '\n';
        return nullptr;
    }
    return session;
}

int runSingle(const Options& o, std::ostream& out, std::ostream& err) {
    std::vector<int16_t> samples;
    // The recording is read before the models are loaded. An unreadable file, or one too large for
    // memory, therefore fails at once with status 2 without the cost of loading.
    try {
        samples = readRecording(*o.file);
    } catch (const RecordingError& e) {
        err << kProgram << ": " << e.what() << '\n';
        return kExitUsage;
    } catch (const std::bad_alloc&) {
        err << kProgram << ": " << *o.file << ": not enough memory to read it\n";
        return kExitUsage;
    }
    auto session = openSession(o.models, err);
    if (!session) return kExitUsage;
    // analyse leaves report.file unset; it is filled with the path exactly as given on the command
    // line.
    AnalysisReport report = session->analyse(samples, *o.word, pairOf(o));
    report.file = *o.file;
    out << reportJson(report) << '\n' << std::flush;
    return report.ok ? kExitAnalysed : kExitAnalysisFailed;
}

// A folder of its own for the trimmed recording of every job after the first, so that jobs
// never write the same file; removed with the batch.
class JobFolders {
  public:
    // Removes every folder made, with its contents, whichever way the batch run returns. ec keeps
    // removal errors from throwing out of the destructor.
    ~JobFolders() {
        std::error_code ec;
        for (const std::string& f : folders_) fs::remove_all(f, ec);
    }
    std::optional<std::string> make() {
        // mkdtemp replaces the trailing XXXXXX in place with a unique name and creates the folder,
        // so afterwards pattern holds the real path.
        std::string pattern = (fs::temp_directory_path() / "varnolt-analyse-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return std::nullopt;
        folders_.push_back(pattern);
        // The closing '/' lets the result serve directly as an outputDir.
        return pattern + "/";
    }

  private:
    std::vector<std::string> folders_;
};

int runBatchList(const Options& o, std::ostream& out, std::ostream& err) {
    std::vector<BatchEntry> entries;
    try {
        entries = readBatchList(*o.batch);
    } catch (const BatchListError& e) {
        err << kProgram << ": " << e.what() << '\n';
        return kExitUsage;
    }
    // The job count is the requested or default count, capped at the number of entries and at
    // least 1. For example, 8 processors, no --jobs and 3 entries give 3 jobs; an empty list gives
    // 1.
    const size_t jobs = std::max<size_t>(
        1, std::min(entries.size(), static_cast<size_t>(o.jobs > 0 ? o.jobs : defaultJobCount())));
    // The first session is opened alone with the user's settings, so its trimmed recordings go to
    // --out or the data folder. A model error is reported before any extra folder or thread is
    // made.
    std::vector<std::unique_ptr<AnalyseSession>> sessions(1);
    sessions[0] = openSession(o.models, err);
    if (!sessions[0]) return kExitUsage;
    // The other jobs load the same models side by side.
    JobFolders folders;
    std::vector<ModelSettings> settings;
    for (size_t j = 1; j < jobs; ++j) {
        ModelSettings s = o.models;
        const std::optional<std::string> folder = folders.make();
        // A folder that cannot be made, or whose path exceeds the engine's limit, ends the loop.
        // The batch then runs with fewer jobs instead of failing.
        if (!folder || folder->size() > kMaxOutputDirLength) break;
        s.outputDir = *folder;
        settings.push_back(s);
    }
    // Both vectors reach their final size before any loader thread starts. Each thread therefore
    // writes only its own index and never into a vector that could reallocate.
    sessions.resize(1 + settings.size());
    std::vector<std::string> failures(settings.size());
    {
        std::vector<std::thread> loaders;
        for (size_t j = 0; j < settings.size(); ++j)
            loaders.emplace_back([&, j] {
                auto session = std::make_unique<AnalyseSession>();
                if (session->loadModels(settings[j], failures[j]))
                    sessions[j + 1] = std::move(session);
                else if (failures[j].empty())
                    failures[j] = "the models could not be loaded";
            });
        // All loaders finish before any result is looked at, so a failed load is reported only
        // after the others have loaded too.
        for (std::thread& t : loaders) t.join();
    }
    // Any session that failed to load ends the whole batch with status 2 and its error text.
    for (size_t j = 0; j < settings.size(); ++j)
        if (!sessions[j + 1]) {
            err << kProgram << ": cannot load the models from " << o.models.dataRoot << ": "
                << failures[j] << '\n';
            return kExitUsage;
        }
    return runBatchJobs(sessions, entries, out) ? kExitAnalysed : kExitAnalysisFailed;
}

}  // namespace

std::string usageText() {
    std::string voices;
    // Five names to a line, under the option texts.
    for (int i = 0; i < kVoiceCount; ++i) {
        // Every fifth name starts a new line, indented to the column of the option texts. For
        // example, with seven names, names 0 to 4 sit on one line and names 5 and 6 on the next.
        if (i > 0) voices += i % 5 == 0 ? ",\n                    " : ", ";
        voices += kVoiceNames[i];
    }
    // The text is built in pieces because the voice list goes into the middle of the option
    // descriptions.
    return std::string(
               "Usage: varnolt-analyse --data DIR [--out DIR] [--voice NAME] [--female]\n"
               "                       --word KEY [--pair NAME --place 1|2 [--pair-arg N]] "
               "FILE.wav\n"
               "       varnolt-analyse --data DIR [--out DIR] [--voice NAME] [--female] --batch "
               "LIST.tsv\n"
               "                       [--jobs N]\n"
               "       varnolt-analyse --help\n"
               "\n"
               "Analyses learner recordings against the teacher's word data, as the program does,\n"
               "and prints one JSON object per recording, each on one line.\n"
               "\n"
               "  --data DIR        folder holding datafiles_dat/ and words_dat/\n"
               "  --out DIR         folder the engine writes the trimmed recording test.wav into\n"
               "                    (at most 100 characters; default: the data folder)\n"
               "  --voice NAME      teacher voice, default Torvin:\n                    ") +
           voices +
           "\n"
           "  --female          use the female models (default: the male ones)\n"
           "  --word KEY        key of the teacher's word or sentence\n"
           "  --pair NAME       analyse one word of a minimal pair, e.g. \"Ship or chip\"\n"
           "  --place 1|2       which word of the pair the recording is\n"
           "  --pair-arg N      the pair's phoneme position argument (default 0)\n"
           "  --batch LIST.tsv  analyse every recording of the list with the models loaded once;\n"
           "                    per line, separated by tabs: wav path, word key and optionally\n"
           "                    pair name, place and pair arg. Blank lines and lines starting\n"
           "                    with # are skipped; relative paths start at the list's folder.\n"
           "  --jobs N          analyse the list with N jobs side by side, each with its own\n"
           "                    models (default: one per processor); the lines keep the list's\n"
           "                    order, and with more than one job --out receives the trimmed\n"
           "                    recordings of the first job only\n"
           "\n"
           "Recordings that are not 16-bit mono at 44100 Hz are mixed down to mono, resampled\n"
           "and converted. JSON keys: file, word, ok, error, totalScore, phonemes (code, heard,\n"
           "score, userStartMs, userEndMs, teacherStartMs, teacherEndMs), vowelTracks (user and\n"
           "teacher [F1, F2] points), userPitch, teacherPitch, userLoud, teacherLoud, contrast\n"
           "(minimal pairs; otherwise null), normGain, wordStart, wordEnd (samples), elapsedMs\n"
           "(the real-time processor and the engine, not reading the file).\n"
           "\n"
           "Exit status: 0 every recording analysed, 1 an analysis failed, 2 bad usage or\n"
           "unreadable input (in a batch, an unreadable recording gives a line with ok false\n"
           "and exit status 1).\n";
}

int runAnalyseTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Options o;
    try {
        o = parseArguments(args);
    } catch (const UsageError& e) {
        err << kProgram << ": " << e.what() << "\nTry '" << kProgram
            << " --help' for more information.\n";
        return kExitUsage;
    }
    if (o.help) {
        out << usageText();
        // --help writes to out and counts as success.
        return kExitAnalysed;
    }
    // Any std::exception that escapes a run, such as bad_alloc while a session is made, is
    // reported as a failed analysis with status 1.
    try {
        return o.batch ? runBatchList(o, out, err) : runSingle(o, out, err);
    } catch (const std::exception& e) {
        err << kProgram << ": " << e.what() << '\n';
        return kExitAnalysisFailed;
    }
}

}  // namespace varnolt::tools
