// varnolt-evaluate: the held-out evaluation of the trained engine in two steps around
// varnolt-analyse --batch (scripts/evaluate runs all three).
//
//   varnolt-evaluate prepare --models DIR --work DIR [--seed N] [--quick]
//   varnolt-evaluate report --work DIR --out FILE [--models-note TEXT]
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "analyse_session.h"
#include "frames.h"
#include "json_read.h"
#include "report.h"
#include "testset.h"

namespace fs = std::filesystem;
using namespace varnolt::evaluate;

namespace {

// The course's teacher voices (tools/coursebuilder says them the same way).
const char* const kTorvin = "flite:rms";
// Default teacher voices; prepare takes --torvin and --lessa to replace them.
const char* const kLessa = "en-us+f2";

// Printed to stdout for --help or no arguments, and to stderr for an unknown command.
const char* const kUsage =
    "usage: varnolt-evaluate prepare --models DIR --work DIR [--seed N] [--quick] [--real DIR]\n"
    "                                [--torvin VOICE] [--lessa VOICE]\n"
    "       varnolt-evaluate report --work DIR --out FILE [--models-note TEXT]\n"
    "\n"
    "prepare: makes the teacher word data (Torvin said by flite:rms, Lessa by en-us+f2 unless\n"
    "  --torvin/--lessa name another voice) and the attempts of the held-out voices\n"
    "  (en-us+m4, en-us+m7, flite:kal16, festival:kal; en-us+f4, en-us+f5, festival:slt_hts)\n"
    "  in WORK, with WORK/male.tsv and WORK/female.tsv for varnolt-analyse --batch and\n"
    "  WORK/manifest.tsv with the truth. DIR holds datafiles_dat/. WORK is emptied first.\n"
    "  --real DIR adds the real-speech check: DIR holds a person's recordings (*.ogg) named by\n"
    "  their word; each is scored against its word and the words one sound away.\n"
    "report: reads the manifest and WORK/male.jsonl, WORK/female.jsonl (the batch output)\n"
    "  and writes the Markdown report to FILE.\n";

// Reads the arguments after the command word. --quick is the only bare flag; every other --name
// takes the next argument as its value, and a repeated name keeps the last one. A --name with no
// value after it, or any word not starting with --, throws. Names are not checked against the
// usage, so pairs such as --seed-note are accepted.
std::map<std::string, std::string> options(int argc, char** argv, int from,
                                           std::vector<std::string>& flags) {
    std::map<std::string, std::string> out;
    for (int i = from; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick") {
            flags.push_back(a);
        } else if (a.rfind("--", 0) == 0 && i + 1 < argc) {
            out[a] = argv[++i];
        } else {
            throw std::runtime_error("unexpected argument " + a);
        }
    }
    return out;
}

// percent(37, 50) gives "74.0 %"; a zero or negative whole gives a dash instead of dividing by
// zero.
std::string percent(long part, long whole) {
    if (whole <= 0) return "–";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f %%", 100.0 * part / whole);
    return buf;
}

// The classifier's frame accuracy per gender and per sound, as a report section.
std::string framesSection(const std::string& work, const std::vector<Attempt>& attempts,
                          const std::map<std::string, JsonValue>& analyses) {
    // The table rows for each gender follow this fixed header.
    std::ostringstream s;
    s << "## Sound classifier (synthetic, held-out voices)\n\nThe engine's whole-inventory "
         "classifier (its pairwise "
         "discriminants over the 8 kHz mel frames) on the correctly said words of the held-out "
         "voices, run with the engine's own code on the utterance the analysis found, frame "
         "voicing off. Truth: the synthesiser's label at the frame's centre; frames within 10 ms "
         "of a boundary, and sounds the classifier has no class for (schwas, diphthongs, the "
         "flap, dʒ), are left out; a stop counts as right when the classifier says the stop or "
         "a closure.\n\n| models | frames | top-1 | top-3 |\n|---|---|---|---|\n";
    std::map<int, std::array<long, 3>> byCode;
    // Runs one classifyFrames per gender. A failure, such as models that do not load, becomes a
    // row carrying its message, and the other gender still runs.
    for (const bool male : {true, false}) {
        FrameTally t;
        try {
            // Models are read from WORK/data/, the same folder the fingerprint and the load timing
            // use.
            t = classifyFrames(work, work + "/data/", male, attempts, analyses);
        } catch (const std::exception& e) {
            s << "| " << (male ? "male" : "female") << " | " << e.what() << " | | |\n";
            continue;
        }
        s << "| " << (male ? "male" : "female") << " | " << t.frames << " | **"
          << percent(t.top1, t.frames) << "** | **" << percent(t.top3, t.frames) << "** |\n";
        // Per-code counts of both genders are summed, since the per-sound table is not split by
        // gender.
        for (const auto& [code, v] : t.byCode)
            for (int i = 0; i < 3; ++i)
                byCode[code][static_cast<size_t>(i)] += v[static_cast<size_t>(i)];
    }
    s << "\nPer sound (both genders):\n\n| code | frames | top-1 | top-3 |\n|---|---|---|---|\n";
    for (const auto& [code, v] : byCode)
        s << "| " << code << " | " << v[0] << " | " << percent(v[1], v[0]) << " | "
          << percent(v[2], v[0]) << " |\n";
    s << "\n";
    return s.str();
}

// Binary mode hands the hash the files' bytes unchanged.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Names which model set was evaluated: a hash of every file's relative name and bytes, in
// name order.
std::string modelFingerprint(const fs::path& dir) {
    std::vector<fs::path> files;
    std::error_code ec;
    // The error_code form stops iterating at the first error instead of throwing; a missing folder
    // yields no files and so the fingerprint "none".
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file()) files.push_back(it->path());
    // Sorting makes the order independent of directory enumeration, so the same set of files
    // always gives the same fingerprint.
    std::sort(files.begin(), files.end());
    // FNV-1a 64-bit: each byte is xored in, then the hash is multiplied by the prime.
    uint64_t h = 1469598103934665603ull;
    const auto feed = [&h](const std::string& bytes) {
        for (unsigned char c : bytes) {
            h ^= c;
            h *= 1099511628211ull;
        }
    };
    for (const fs::path& f : files) {
        // The relative name goes in before the contents, so renaming or moving a file also changes
        // the fingerprint.
        feed(fs::relative(f, dir).generic_string());
        feed(readAll(f));
    }
    // Sixteen hex digits plus the terminator fit in 20 bytes.
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return files.empty() ? std::string("none") : std::string(buf);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // No arguments is an error (exit 2); --help is not (exit 0).
        if (argc < 2 || std::string(argv[1]) == "--help") {
            std::cout << kUsage;
            return argc < 2 ? 2 : 0;
        }
        const std::string cmd = argv[1];
        std::vector<std::string> flags;
        // Options start after the command word, at argv[2].
        auto opt = options(argc, argv, 2, flags);
        if (cmd == "prepare") {
            if (!opt.count("--models") || !opt.count("--work"))
                throw std::runtime_error("--models and --work are required");
            PrepareOptions o;
            o.modelRoot = opt["--models"];
            o.work = opt["--work"];
            if (opt.count("--seed")) o.seed = std::stoull(opt["--seed"]);
            // flags can only hold --quick, so any entry means quick mode.
            o.quick = !flags.empty();
            if (opt.count("--real")) o.realSpeech = opt["--real"];
            // The teachers are course voices (never held out); the learners are the held-out
            // voices of every family.
            const std::string torvin = opt.count("--torvin") ? opt["--torvin"] : kTorvin;
            const std::string lessa = opt.count("--lessa") ? opt["--lessa"] : kLessa;
            // Each plan gives the gender flag, the teacher's name and voice, and the learner
            // voices, the same four fields written to voices.txt below.
            o.genders = {
                {true, "Torvin", torvin, {"en-us+m4", "en-us+m7", "flite:kal16", "festival:kal"}},
                {false, "Lessa", lessa, {"en-us+f4", "en-us+f5", "festival:slt_hts"}}};
            std::ostringstream log;
            const auto t0 = std::chrono::steady_clock::now();
            prepare(o, log);
            // Prepare's log is kept in notes.txt, which report reads back into the report's notes.
            std::ofstream(fs::path(o.work) / "notes.txt") << log.str();
            {
                // Who said what, for the report's description of the set.
                std::ofstream voices(fs::path(o.work) / "voices.txt");
                // One tab-separated line per gender: gender, teacher name, teacher voice, then the
                // learners. report splits these lines on whitespace.
                for (const GenderPlan& g : o.genders) {
                    voices << (g.male ? "male" : "female") << '\t' << g.teacherName << '\t'
                           << g.teacherVoice;
                    for (const std::string& l : g.learners) voices << '\t' << l;
                    voices << '\n';
                }
            }
            std::cout
                << log.str() << "prepared in "
                << std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count()
                << " s\n";
            return 0;
        }
        if (cmd == "report") {
            if (!opt.count("--work") || !opt.count("--out"))
                throw std::runtime_error("--work and --out are required");
            const fs::path work = opt["--work"];
            std::ifstream man(work / "manifest.tsv");
            if (!man) throw std::runtime_error("no manifest in " + work.string());
            // The manifest supplies the truth for every attempt; a missing manifest has already
            // stopped the run above.
            const std::vector<Attempt> attempts = readManifest(man);
            std::map<std::string, JsonValue> analyses;
            // Each non-empty line is one JSON object keyed by its "file" member. A later line with
            // the same file replaces the earlier one, and a malformed line throws JsonError, which
            // ends the run with exit 1.
            for (const char* name : {"male.jsonl", "female.jsonl"}) {
                std::istringstream lines(readAll(work / name));
                std::string line;
                while (std::getline(lines, line)) {
                    if (line.empty()) continue;
                    JsonValue v = parseJson(line);
                    analyses[v["file"].text] = std::move(v);
                }
            }
            ReportContext ctx;
            ctx.modelNote =
                opt.count("--models-note") ? opt["--models-note"] : "the models in the work folder";
            // The fingerprint covers WORK/data/datafiles_dat, the folder holding the model files.
            ctx.modelNote += " (fingerprint " + modelFingerprint(work / "data" / "datafiles_dat") +
                             ": FNV-1a over the files' names and bytes)";
            std::map<std::string, int> kinds;
            // Counting in a map lists the kinds sorted by name in the set description.
            for (const Attempt& a : attempts) ++kinds[a.kind];
            std::ostringstream set;
            {
                std::istringstream voices(readAll(work / "voices.txt"));
                std::string line;
                while (std::getline(voices, line)) {
                    std::istringstream cells(line);
                    std::string gender, name, voice, learner;
                    // The first three cells are fixed; every remaining cell is a learner voice.
                    cells >> gender >> name >> voice;
                    set << "teacher " << name << " " << voice << ", held-out " << gender
                        << " voices";
                    bool firstVoice = true;
                    while (cells >> learner) {
                        set << (firstVoice ? " " : ", ") << learner;
                        // A teacher tried from the held-out list hears itself: say so, or its
                        // row would pass for a held-out figure.
                        if (learner == voice) set << " (the teacher itself, not held out)";
                        firstVoice = false;
                    }
                    set << "; ";
                }
            }
            set << attempts.size() << " recordings (";
            bool first = true;
            for (const auto& [k, n] : kinds) {
                set << (first ? "" : ", ") << k << " " << n;
                first = false;
            }
            // --seed-note is added only when given; the parser accepts it like any other --name
            // pair.
            set << ")" << (opt.count("--seed-note") ? "; " + opt["--seed-note"] : std::string());
            ctx.setNote = set.str();
            ctx.notes = readAll(work / "notes.txt");
            ctx.framesSection = framesSection(work.string(), attempts, analyses);
            {
                // Loading time of one gender's models through the public interface.
                varnolt::tools::AnalyseSession session;
                std::string error;
                const auto t0 = std::chrono::steady_clock::now();
                // Times one load of the Torvin models; modelLoadMs keeps its default when loading
                // fails.
                if (session.loadModels({(work / "data").string() + "/", "", "Torvin", true}, error))
                    ctx.modelLoadMs = std::chrono::duration<double, std::milli>(
                                          std::chrono::steady_clock::now() - t0)
                                          .count();
            }
            std::ostringstream md;
            writeReport(md, attempts, analyses, ctx);
            // Truncates any older report. The check after writing catches both a file that failed
            // to open and a failed write.
            std::ofstream out(opt["--out"], std::ios::binary | std::ios::trunc);
            out << md.str();
            if (!out) throw std::runtime_error("cannot write " + opt["--out"]);
            std::cout << "wrote " << opt["--out"] << " (" << analyses.size() << " analyses)\n";
            return 0;
        }
        // An unknown command prints the usage to stderr and exits 2.
        std::cerr << kUsage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "varnolt-evaluate: " << e.what() << "\n";
        return 1;
    }
}
