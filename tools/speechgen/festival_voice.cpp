#include "festival_voice.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sndfile.h>
#include <unistd.h>

#include "audio.h"
#include "child_process.h"
#include "recording.h"

namespace varnolt::speechgen {

namespace {

struct FestivalVoiceInfo {
    const char* name;
    const char* selectFunction;  // the Scheme function that selects the voice
    Gender gender;
};

constexpr FestivalVoiceInfo kVoices[] = {
    {"festival:slt_hts", "voice_cmu_us_slt_arctic_hts", Gender::Female},
    {"festival:kal", "voice_kal_diphone", Gender::Male},
    {"festival:ked", "voice_ked_diphone", Gender::Male},
};

const FestivalVoiceInfo* voiceInfo(const std::string& name) {
    for (const FestivalVoiceInfo& v : kVoices)
        if (name == v.name) return &v;
    return nullptr;
}

std::string number(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    return buf;
}

// The settings as the voice's own controls. The HTS voice takes a speed factor and a shift in
// half-tones (it has no control of the pitch spread); the diphone voice has festival's duration
// stretch (1.1 is its own) and the target F0 mean and spread of its intonation (105 Hz, 14 Hz).
std::string settingsScheme(const FestivalVoiceInfo& voice, const SynthSettings& s) {
    const double pitchFactor = 1.0 + (s.pitch - 50) / 100.0;
    const double rate = std::max(s.rate, 1);
    std::string out;
    if (std::string_view(voice.name) == "festival:slt_hts") {
        out += "(set! hts_engine_params (append hts_engine_params (list (list \"-r\" " +
               number(rate / 175.0) + ") (list \"-fm\" " +
               number(12.0 * std::log2(std::max(pitchFactor, 0.05))) + "))))\n";
    } else {
        out += "(Parameter.set 'Duration_Stretch " + number(1.1 * 175.0 / rate) + ")\n";
        out += "(set! int_lr_params (list (list 'target_f0_mean " + number(105.0 * pitchFactor) +
               ") (list 'target_f0_std " + number(14.0 * s.range / 50.0) +
               ") (list 'model_f0_mean 170) (list 'model_f0_std 34)))\n";
    }
    return out;
}

std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The last non-empty line of festival's own output, for an error message.
std::string lastLine(const std::string& log) {
    std::istringstream in(log);
    std::string line, last;
    while (std::getline(in, line))
        if (line.find_first_not_of(" \t\r") != std::string::npos) last = line;
    return last;
}

// Removes the temporary folder however the synthesis ends.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/varnolt-festival-XXXXXX";
        if (!mkdtemp(templ.data()))
            throw SynthError(std::string("cannot make a temporary folder: ") + std::strerror(errno));
        path = templ;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

// Runs festival --batch script; its output and errors come back together for the message.
varnolt::tools::ChildRun runFestival(const std::filesystem::path& script) {
    varnolt::tools::ProgramOptions options;
    options.searchPath = true;
    options.mergeErrors = true;
    return varnolt::tools::runProgram({"festival", "--batch", script.string()}, options);
}

}  // namespace

bool isFestivalVoice(const std::string& voice) {
    return voice.rfind("festival:", 0) == 0;
}

std::vector<std::string> festivalVoices() {
    std::vector<std::string> out;
    for (const FestivalVoiceInfo& v : kVoices) out.push_back(v.name);
    return out;
}

bool festivalAvailable() {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue;
        if (::access((std::filesystem::path(dir) / "festival").c_str(), X_OK) == 0) return true;
    }
    return false;
}

std::optional<PhonemeMapping> mapFestivalPhone(std::string_view phone, bool stressed) {
    // festival marks the start and end of a file with h# in some voices and breaths with brth:
    // both are silence as far as the phonemes go.
    if (phone == "h#" || phone == "brth") return PhonemeMapping{{kSilenceCode}, 1.0, true};
    return mapFlitePhone(phone, stressed);
}

std::string schemeString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            out += ' ';
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::vector<FliteSegment> parseFestivalSegments(const std::string& textOfList) {
    std::vector<FliteSegment> out;
    std::istringstream in(textOfList);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::istringstream fields(line);
        FliteSegment s;
        std::string end, stress, extra;
        if (!(fields >> s.phone >> end >> stress) || (fields >> extra))
            throw SynthError("festival: unreadable segment line \"" + line + "\"");
        char* stop = nullptr;
        s.endSeconds = std::strtod(end.c_str(), &stop);
        if (stop == end.c_str() || *stop != '\0' || !std::isfinite(s.endSeconds))
            throw SynthError("festival: unreadable segment time in \"" + line + "\"");
        // Stress is the syllable's: 1 stressed, 0 not (and 0 for pauses, which have none).
        s.stressed = stress == "1";
        out.push_back(std::move(s));
    }
    return out;
}

Utterance makeFestivalUtterance(const std::string& text, const UtteranceParams& params,
                                const Options& options) {
    const FestivalVoiceInfo* voice = voiceInfo(params.synth.voice);
    if (!voice) throw SynthError("unknown festival voice " + params.synth.voice);
    if (!festivalAvailable())
        throw SynthError("festival is not installed (apt-get install festival festvox-us-slt-hts "
                         "festvox-kallpc16k)");

    TempDir tmp;
    const auto wavPath = tmp.path / "speech.wav";
    const auto segPath = tmp.path / "segments.txt";
    const auto scriptPath = tmp.path / "say.scm";
    {
        std::ofstream script(scriptPath, std::ios::binary);
        script << "(" << voice->selectFunction << ")\n"
               << settingsScheme(*voice, params.synth)
               << "(set! utt (Utterance Text " << schemeString(text) << "))\n"
               << "(utt.synth utt)\n"
               << "(utt.save.wave utt " << schemeString(wavPath.string()) << " 'riff)\n"
               << "(set! fd (fopen " << schemeString(segPath.string()) << " \"w\"))\n"
               << "(mapcar (lambda (s) (format fd \"%s %f %s\\n\" (item.name s) "
                  "(item.feat s \"end\") (item.feat s \"R:SylStructure.parent.stress\"))) "
                  "(utt.relation.items utt 'Segment))\n"
               << "(fclose fd)\n";
        if (!script.flush()) throw SynthError("cannot write the festival script");
    }
    const varnolt::tools::ChildRun run = runFestival(scriptPath);
    const std::string why = run.started ? lastLine(run.out) : run.error;
    // festival --batch can go on after an error, so the files decide, not only the status.
    if (!run.succeeded() || !std::filesystem::exists(wavPath) || !std::filesystem::exists(segPath))
        throw SynthError("festival (" + params.synth.voice + ") could not say \"" + text + "\"" +
                         (why.empty() ? std::string() : ": " + why));

    SF_INFO info{};
    SNDFILE* f = sf_open(wavPath.c_str(), SFM_READ, &info);
    if (!f) throw SynthError("festival wrote an unreadable wave for \"" + text + "\"");
    std::vector<int16_t> samples;
    if (info.channels == 1 && info.frames > 0 && info.samplerate > 0) {
        samples.resize(static_cast<size_t>(info.frames));
        samples.resize(static_cast<size_t>(sf_readf_short(f, samples.data(), info.frames)));
    }
    const int rate = info.samplerate;
    sf_close(f);
    if (samples.empty())
        throw SynthError("festival gave no mono audio for \"" + text + "\"");
    const std::vector<FliteSegment> segments = parseFestivalSegments(readAll(segPath));

    // The same checks as flite's segments (order, inside the audio). festival's other silences
    // are labelled as its pause.
    std::vector<FliteSegment> mapped = segments;
    for (FliteSegment& s : mapped)
        if (mapFestivalPhone(s.phone, false).value_or(PhonemeMapping{}).pause) s.phone = "pau";
    Utterance out = finishSegmentedUtterance(samples, rate, mapped, params, options);
    out.gender = voice->gender;
    return out;
}

}  // namespace varnolt::speechgen
