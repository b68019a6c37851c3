// The analysis against Praat's pitch and formant pass, on the same recordings, in CPU time; the
// course batch in recordings per second; the peak memory of one 10-s analysis.
//
//   BM_Analyse/<s>      the real-time processor and the engine (as varnolt-analyse runs them,
//                       the trained models of data/models) on a recording of about s seconds:
//                       espeak-ng speech padded with -60 dBFS noise either side to s seconds
//                       (at least 0.1 s a side), against
//                       a teacher word of the same length written by the benchmark.
//   BM_Praat/<s>        Praat (Debian package praat, run as a child process) on the same WAV file:
//                       To Pitch (ac) and To Formant (burg) with their standard settings, repeated
//                       in one batch script; the cost of one pass is the CPU time of a run with
//                       1 + R passes less that of a run with one, divided by R, so the start-up
//                       of the program is not counted.
//   BM_CourseBatch/jobs every teacher recording of the built sample course scored against its own
//                       word (both voices, their models), with 1 or 2 jobs as varnolt-analyse
//                       --jobs runs them; recordings per second of wall time and per second of
//                       CPU time (the machine may be shared: the CPU figure is the steadier one).
//   BM_PeakMemory10s    varnolt-analyse as a child process on the 10-s recording; its peak
//                       resident memory.
//
// CPU time is measured with getrusage. After the runs a table gives, per length, the engine's
// and Praat's milliseconds, their ratio and the cost per second of audio.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analyse_session.h"
#include "batch_jobs.h"
#include "batch_list.h"
#include "engine.h"
#include "processor.h"
#include "speech_fixture.h"
#include "testmodels.h"
#include "bench_teacher_word.h"

using namespace lumerise;
using lumerise::bench::teacherFor;
namespace fs = std::filesystem;

extern char** environ;

namespace {

constexpr int kRate = speech::kRate;

struct Length {
    int seconds;
    const char* text;
};
const Length kLengths[] = {
    {1, "ship"},
    {3, "The old ship sailed across the quiet harbour."},
    {10,
     "The old ship sailed across the quiet harbour at dawn, while the fishermen mended their "
     "nets on the stone wall and the gulls circled above the boats in the cold morning wind."},
};

double cpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec) + double(u.ru_stime.tv_sec) +
           1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Runs a program and waits for it; its own resource use in *usage. -1 when it cannot start.
int runChild(const std::vector<std::string>& args, rusage* usage) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    rusage u{};
    if (wait4(pid, &status, 0, &u) != pid) return -1;
    if (usage) *usage = u;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool programExists(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

void writeWav(const std::string& path, const std::vector<int16_t>& s) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) throw std::runtime_error("cannot write " + path);
    sf_write_short(f, s.data(), static_cast<sf_count_t>(s.size()));
    sf_close(f);
}

struct Recording {
    std::string key, wav;
    std::vector<int16_t> samples;
    double seconds = 0.0;
};

struct Fixture {
    TempDir dir{"bench_engine_vs_praat"};
    std::string problem;
    std::map<int, Recording> recordings;
    std::string praatScript;

    Fixture() {
        fs::create_directory_symlink(fs::absolute(VARNOLT_MODELS_FOLDER),
                                     dir.path() + "datafiles_dat");
        if (!speech::espeakAvailable()) {
            problem = speech::kEspeakMissing;
            return;
        }
        for (const Length& l : kLengths) {
            // Said once to learn the speech's length, then padded to the whole length.
            speech::WordOptions o;
            o.padSeconds = 0.25;
            auto w = speech::paddedWord(l.text, o);
            if (w) {
                const double speech = double(w->samples.size()) / kRate - 2.0 * o.padSeconds;
                o.padSeconds = std::max(0.1, (l.seconds - speech) / 2.0);
                w = speech::paddedWord(l.text, o);
            }
            if (!w) {
                problem = "espeak-ng said nothing";
                return;
            }
            Recording r;
            r.key = "len" + std::to_string(l.seconds);
            r.wav = dir.path() + r.key + ".wav";
            r.samples = w->samples;
            r.seconds = double(r.samples.size()) / kRate;
            writeWav(r.wav, r.samples);
            writeTeacherWord(dir.path(), "Torvin", r.key,
                             teacherFor(double(w->end - w->start) / kRate), WordFiles::Combined);
            recordings[l.seconds] = std::move(r);
        }
        praatScript = dir.path() + "pitch_formant.praat";
        writeTextFile(praatScript,
                      "form Batch\n  sentence file x.wav\n  integer passes 1\nendform\n"
                      "sound = Read from file: file$\n"
                      "for i to passes\n"
                      "  selectObject: sound\n"
                      "  pitch = To Pitch (ac): 0, 75, 15, \"no\", 0.03, 0.45, 0.01, 0.35, 0.14, 600\n"
                      "  selectObject: sound\n"
                      "  formant = To Formant (burg): 0, 5, 5500, 0.025, 50\n"
                      "  removeObject: pitch, formant\n"
                      "endfor\n");
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Figures for the closing table, by length.
std::map<int, double> engineMs, praatMs, audioSeconds;

void BM_Analyse(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.problem.empty()) {
        state.SkipWithError(f.problem.c_str());
        return;
    }
    const Recording& r = f.recordings.at(int(state.range(0)));
    LumeriseEngine engine;
    const std::string paths = f.dir.path() + "," + f.dir.path();
    if (!engine.LoadModels(paths.c_str(), true, "Torvin")) {
        state.SkipWithError(("cannot load the trained models: " + engine.lastError).c_str());
        return;
    }
    corvane::Corvane rt;
    bool ok = true;
    const double cpu0 = cpuSeconds(RUSAGE_SELF);
    for (auto _ : state) {
        const auto count = static_cast<int32_t>(r.samples.size());
        rt.Init(kRate, count);
        rt.AddSamples(r.samples.data(), count);
        rt.Flush();
        const int C = rt.FrameCount();
        AnalysisInput in;
        in.samples = Vec(count);
        for (int i = 0; i < count; ++i) in.samples[i] = rt.Samples()[i];
        in.wordKey = r.key;
        in.frameValues = Vec(rt.FrameValues(), C);
        in.frameLags = IVec(rt.FrameLags(), C);
        in.candidates = Vec(rt.Candidates(), 6 * C);
        ok = engine.runAnalysis(in, PairLesson{}) && ok;
    }
    const double ms = 1000.0 * (cpuSeconds(RUSAGE_SELF) - cpu0) / double(state.iterations());
    if (!ok) state.SkipWithError(("analysis failed: " + engine.result.message).c_str());
    // The least of the repetitions: on a shared machine the others carry other work's cost.
    const int len = int(state.range(0));
    engineMs[len] = engineMs.count(len) ? std::min(engineMs[len], ms) : ms;
    audioSeconds[int(state.range(0))] = r.seconds;
    state.counters["audio_s"] = r.seconds;
    state.counters["cpu_ms"] = ms;
    state.counters["cpu_ms_per_audio_s"] = ms / r.seconds;
}
BENCHMARK(BM_Analyse)->Arg(1)->Arg(3)->Arg(10)->Unit(benchmark::kMillisecond)->Repetitions(3);

void BM_Praat(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.problem.empty()) {
        state.SkipWithError(f.problem.c_str());
        return;
    }
    if (!programExists("praat")) {
        state.SkipWithError("praat is not installed (Debian package praat)");
        return;
    }
    const Recording& r = f.recordings.at(int(state.range(0)));
    const int extra = r.seconds > 5.0 ? 5 : 20;
    double best = 1e30;
    for (auto _ : state) {
        rusage one{}, many{};
        const int a = runChild({"praat", "--run", f.praatScript, r.wav, "1"}, &one);
        const int b =
            runChild({"praat", "--run", f.praatScript, r.wav, std::to_string(1 + extra)}, &many);
        if (a != 0 || b != 0) {
            state.SkipWithError("praat failed on the recording");
            return;
        }
        auto seconds = [](const rusage& u) {
            return double(u.ru_utime.tv_sec) + double(u.ru_stime.tv_sec) +
                   1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
        };
        best = std::min(best, 1000.0 * (seconds(many) - seconds(one)) / extra);
    }
    praatMs[int(state.range(0))] = best;
    state.counters["audio_s"] = r.seconds;
    state.counters["cpu_ms"] = best;
}
BENCHMARK(BM_Praat)->Arg(1)->Arg(3)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(3);

// The course's recordings and words, one list per teacher voice.
struct CourseList {
    varnolt::tools::ModelSettings models;
    std::vector<varnolt::tools::BatchEntry> entries;
};

std::vector<CourseList> courseLists(const std::string& root) {
    std::vector<CourseList> lists;
    for (const auto& [voice, letter, male] :
         {std::tuple{"Torvin", "M", true}, std::tuple{"Lessa", "F", false}}) {
        CourseList l;
        l.models.dataRoot = root;
        l.models.outputDir = root + "out/";
        l.models.voice = voice;
        l.models.male = male;
        std::string text;
        std::vector<std::string> files;
        for (const auto& e : fs::directory_iterator(root + "words_dat/" + voice)) {
            const std::string name = e.path().filename().string();
            const std::string tail = std::string(letter) + ".wav";
            if (name.size() > tail.size() && name.ends_with(tail)) files.push_back(name);
        }
        std::sort(files.begin(), files.end());
        for (const std::string& name : files)
            text += root + "words_dat/" + voice + "/" + name + "\t" +
                    name.substr(0, name.size() - 5) + "\n";
        l.entries = varnolt::tools::parseBatchList(text, root + "list.tsv");
        lists.push_back(std::move(l));
    }
    return lists;
}

class NullBuffer : public std::streambuf {
  protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

void BM_CourseBatch(benchmark::State& state) {
    const std::string course = VARNOLT_COURSE_FOLDER;
    if (!fs::is_directory(course + "/words_dat")) {
        state.SkipWithError("the sample course is not built (target varnolt_course)");
        return;
    }
    TempDir root("bench_course_batch");
    fs::create_directory_symlink(fs::absolute(VARNOLT_MODELS_FOLDER), root.path() + "datafiles_dat");
    fs::create_directory_symlink(fs::absolute(course) / "words_dat", root.path() + "words_dat");
    fs::create_directory(root.path() + "out");
    const int jobs = int(state.range(0));
    const std::vector<CourseList> lists = courseLists(root.path());
    // Sessions per voice and job, loaded before the clock starts.
    std::vector<std::vector<std::unique_ptr<varnolt::tools::AnalyseSession>>> sessions;
    std::vector<std::unique_ptr<TempDir>> jobFolders;
    for (const CourseList& l : lists) {
        sessions.emplace_back();
        for (int j = 0; j < jobs; ++j) {
            varnolt::tools::ModelSettings s = l.models;
            jobFolders.push_back(std::make_unique<TempDir>("bench_course_job"));
            s.outputDir = jobFolders.back()->path();
            auto session = std::make_unique<varnolt::tools::AnalyseSession>();
            std::string why;
            if (!session->loadModels(s, why)) {
                state.SkipWithError(("cannot load the models: " + why).c_str());
                return;
            }
            sessions.back().push_back(std::move(session));
        }
    }
    NullBuffer sink;
    std::ostream out(&sink);
    size_t recordings = 0;
    double cpu = 0.0, wall = 0.0;
    for (auto _ : state) {
        const double cpu0 = cpuSeconds(RUSAGE_SELF);
        const auto t0 = std::chrono::steady_clock::now();
        for (size_t v = 0; v < lists.size(); ++v) {
            varnolt::tools::runBatchJobs(sessions[v], lists[v].entries, out);
            recordings += lists[v].entries.size();
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu += cpuSeconds(RUSAGE_SELF) - cpu0;
    }
    state.counters["recordings"] = double(recordings) / double(state.iterations());
    state.counters["per_wall_s"] = double(recordings) / wall;
    state.counters["per_cpu_s"] = double(recordings) / cpu;
    // What the jobs would give with a core each to themselves.
    state.counters["per_s_own_cores"] = double(recordings) / cpu * jobs;
}
BENCHMARK(BM_CourseBatch)->Arg(1)->Arg(2)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_PeakMemory10s(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.problem.empty()) {
        state.SkipWithError(f.problem.c_str());
        return;
    }
    const Recording& r = f.recordings.at(10);
    double peakMb = 0.0;
    for (auto _ : state) {
        rusage u{};
        const int status = runChild({VARNOLT_ANALYSE_PROGRAM, "--data", f.dir.path(), "--out",
                                     f.dir.path(), "--word", r.key, r.wav},
                                    &u);
        if (status != 0) {
            state.SkipWithError("varnolt-analyse failed on the 10-s recording");
            return;
        }
        peakMb = std::max(peakMb, double(u.ru_maxrss) / 1024.0);
    }
    state.counters["peak_MB"] = peakMb;
}
BENCHMARK(BM_PeakMemory10s)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (engineMs.empty()) return 0;
    std::printf("\n%8s %10s %10s %8s %16s\n", "audio_s", "engine_ms", "praat_ms", "ratio",
                "engine_ms/audio_s");
    for (const auto& [len, ms] : engineMs) {
        const auto p = praatMs.find(len);
        const double praat = p != praatMs.end() ? p->second : 0.0;
        std::printf("%8.2f %10.2f %10.2f %8.2f %16.2f\n", audioSeconds[len], ms, praat,
                    praat > 0.0 ? ms / praat : 0.0, ms / audioSeconds[len]);
    }
    return 0;
}
