// varnolt-build-course --sources DIR --models DIR --out DIR [--seed N]
// Builds the sample course (see course_builder.h for what it writes) and prints its size.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "course_builder.h"

namespace {

const char kUsage[] =
    "usage: varnolt-build-course --sources DIR --models DIR --out DIR [--seed N]\n"
    "  --sources DIR  the course's text sources (data/course)\n"
    "  --models DIR   the engine's datafiles_dat folder (the trained models)\n"
    "  --out DIR      where the recordings, word data, definition files and course.pck go\n"
    "  --seed N       the seed of the teachers' variation (default 1); the same seed gives\n"
    "                 the same files byte for byte\n";

// Digits only: no sign, blank or empty text. Before each step the check rejects v once v * 10 + 9
// could pass UINT64_MAX, so the accumulation never wraps.
bool parseSeed(const char* text, uint64_t& seed) {
    if (!*text) return false;
    uint64_t v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9' || v > (UINT64_MAX - 9) / 10) return false;
        v = v * 10 + static_cast<uint64_t>(*p - '0');
    }
    seed = v;
    return true;
}

}  // namespace

// Exit codes: 0 on success or --help, 2 for a usage error, 1 when the build throws or a sound said
// by the voices is missing from every word lesson.
int main(int argc, char** argv) {
    using namespace varnolt::coursebuilder;
    BuildOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // "--help" is checked before the option's value is read, so it works anywhere on the line,
        // even last.
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "varnolt-build-course: %s needs a value\n%s", arg.c_str(), kUsage);
            return 2;
        }
        // The next argument is always taken as the value, even when it starts with "--": "--out
        // --seed" sets out to "--seed".
        const char* value = argv[++i];
        if (arg == "--sources") {
            options.sources = value;
        } else if (arg == "--models") {
            options.models = value;
        } else if (arg == "--out") {
            options.out = value;
        } else if (arg == "--seed") {
            if (!parseSeed(value, options.seed)) {
                std::fprintf(stderr, "varnolt-build-course: --seed takes a whole number\n");
                return 2;
            }
        } else {
            std::fprintf(stderr, "varnolt-build-course: unknown option %s\n%s", arg.c_str(),
                         kUsage);
            return 2;
        }
    }
    // Only --seed is optional. The three folders must all be given.
    if (options.sources.empty() || options.models.empty() || options.out.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Progress lines go to stderr, so stdout holds only the summary and the note line.
    options.log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    const auto started = std::chrono::steady_clock::now();
    try {
        const BuildSummary s = buildCourse(options);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf(
            "course: %d themes, %d sentences, %d words (%d in sound lessons), "
            "%d role-play lines, %d minimal-pair lessons, %d assessments (%d items)\n",
            s.themes, s.sentences, s.words, s.soundLessonWords, s.rolePlayLines, s.pairLessons,
            s.assessments, s.assessmentItems);
        std::printf("recordings: %d per voice, %.1f s of speech in all; pack %lld bytes; %.1f s\n",
                    s.recordings, s.recordedSeconds, static_cast<long long>(s.packBytes), seconds);
        std::string missing, unsaid;
        for (const auto& [code, count] : s.lessonWordsByCode)
            if (count == 0 && !s.neverSaid.count(code)) missing += " " + std::to_string(code);
        for (int code : s.neverSaid) unsaid += " " + std::to_string(code);
        // A sound the teacher voices never make cannot be in a word lesson; that is the voices'
        // limit, named here, not a fault of the course.
        if (!unsaid.empty())
            std::printf("note: the teacher voices never say the sounds%s\n", unsaid.c_str());
        if (!missing.empty()) {
            std::fprintf(stderr, "varnolt-build-course: no word lesson holds the sounds%s\n",
                         missing.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "varnolt-build-course: %s\n", e.what());
        return 1;
    }
    return 0;
}
