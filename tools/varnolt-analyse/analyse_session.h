// One analysis session of varnolt-analyse: the engine and the real-time processor, created once
// and used only through their public C interfaces, run exactly as the program runs them: the
// processor gets the whole recording in one block, then Flush, then the engine's Analyse (or
// AnalysePair) takes the processor's samples and frames. Results are copied out at once.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvane.hpp"
#include "lumerise.hpp"

namespace varnolt::tools {

struct ModelSettings {
    std::string dataRoot;   // ends in '/'
    std::string outputDir;  // ends in '/'; empty: the engine writes into dataRoot
    std::string voice = "Torvin";
    bool male = true;
};

struct PairRequest {
    std::string name;  // e.g. "Ship or chip"
    int place = 1;     // 1 or 2
    int arg = 0;
};

struct PhonemeResult {
    std::optional<int> code;  // the teacher's expected code, when the word files give it
    int heard = -100;
    double score = 0.0;
    std::optional<int> userStartMs, userEndMs, teacherStartMs, teacherEndMs;
};

struct VowelTrack {
    std::vector<std::array<int, 2>> user, teacher;  // (F1, F2) per point
};

// Everything one analysis reports, also for one that failed or never ran.
struct AnalysisReport {
    std::string file;  // as the caller named it
    std::string word;
    bool ok = false;
    std::string error;
    double totalScore = -1.0;
    std::vector<PhonemeResult> phonemes;
    std::vector<VowelTrack> vowelTracks;
    std::vector<double> userPitch, teacherPitch, userLoud, teacherLoud;
    std::optional<std::vector<double>> contrast;  // minimal pairs only
    double normGain = 0.0, wordStart = 0.0, wordEnd = 0.0;
    double elapsedMs = 0.0;
};

// The report as one line of JSON (no line break).
std::string reportJson(const AnalysisReport& report);

class AnalyseSession {
  public:
    // Raises std::bad_alloc when either library cannot make its object.
    AnalyseSession() = default;

    // Loads the models; false with the engine's error text in error.
    bool loadModels(const ModelSettings& settings, std::string& error);

    // Analyses one recording (16-bit mono, 44100 Hz) against the teacher's word wordKey.
    // report.file is left to the caller. elapsedMs covers the real-time processor and the
    // engine, not reading the file.
    AnalysisReport analyse(const std::vector<int16_t>& samples, const std::string& wordKey,
                           const std::optional<PairRequest>& pair);

  private:
    lumerise::client::Engine engine_;
    corvane::client::Processor processor_;
    ModelSettings settings_;
};

}  // namespace varnolt::tools
