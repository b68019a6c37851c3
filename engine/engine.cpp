/*
 * Maps teacher voice names and consonant lesson names to numbers, loads every model file into the
 * engine's Models through the data-file loaders, and runs the analysis, then flattens its formant
 * tracks into flat integer lists for plotting. LoadModels clears initialised first, splits its
 * paths argument into the data root and the output folder, and loads the shared then the
 * gender-specific files. It then checks that the files of each statistic agree in size, and only
 * then sets initialised. Errors derived from std::exception end the load with their text in
 * lastError. runAnalysis refuses to run until a load has succeeded, then copies the result message
 * and rebuilds the four plot lists from the result.
 */
#include "engine.h"

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "datafiles.h"
#include "errors.h"

namespace lumerise {

namespace {

// Index 0 is the fallback for both an out-of-range index and an unknown name.
const char* const kVoiceNames[kVoiceCount] = {
    "Torvin", "Lessa", "Odran", "Velmira", "Dastan",
    "Senova", "Ruvik", "Talise", "MaoriMale", "MaoriFemale",
};

// A lesson name, matched exactly and case-sensitively by lessonNumFromName, with the number that
// name yields.
struct PairName {
    const char* name;
    int lessonNum;
};

// Consonant minimal-pair lessons; the negative numbers mark lessons whose contrast the
// pipeline treats specially.
const PairName kPairNames[] = {
    {"Pin or fin", 1},        {"Best or vest", 2},      {"Joke or yolk", 3},
    {"And or hand", 4},       {"First or thirst", 5},   {"Tin or thin", 6},
    {"Day or they", 7},       {"Win or wing", 8},       {"Sink or sing", 9},
    {"Ship or chip", 10},     {"Pear or bear", 11},     {"Tore or door", 12},
    {"Coat or goat", 13},     {"Cheap or jeep", 14},    {"Sip or zip", 15},
    {"Fine or vine", 16},     {"Close or clothe", 17},  {"Ear or hear", 18},
    {"Fin or thin", 19},      {"Jam or yam", 20},       {"Peel or feel", 21},
    {"Sheet or sheath", 22},  {"Thin or thing", 23},    {"Wink or wing", 24},
    {"Boat or vote", -100},   {"Light or right", -99},  {"Vest or west", -98},
    {"Me or knee", -97},      {"No or low", -96},       {"Mouse or mouth", -95},
    {"Sea or she", -94},      {"Hat or fat", -93},
};

// Truncation toward zero of a formant value, kept inside the int range.
int formantPoint(double v) {
    // Only a NaN compares unequal to itself, so a NaN gives 0. Otherwise, for example, 3.9 gives
    // 3, -3.9 gives -3 and 3e9 gives 2147483647.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    // Written as -2147483647 - 1 so the expression stays an int: the literal 2147483648 does not
    // fit in an int.
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(v);
}

// One vowel's track as its column count and, per column, the first then the second formant.
void appendTrack(const Mat* track, std::vector<int>& counts, std::vector<int>& points) {
    // A missing or row-less track still pushes a count of 0 and adds no points, so count i always
    // belongs to vowel i.
    if (track == nullptr || track->nrows == 0) {
        counts.push_back(0);
        return;
    }
    counts.push_back(track->ncols);
    // Two ints per column, so a 2 x 3 track adds the count 3 and 6 points in F1,F2 order. A
    // one-row track gets 0 for each second formant.
    for (int c = 0; c < track->ncols; ++c) {
        points.push_back(formantPoint((*track)[0][c]));
        points.push_back(track->nrows > 1 ? formantPoint((*track)[1][c]) : 0);
    }
}

// One model file's size as loaded: its path and its dimensions (a vector has one).
struct ModelSize {
    std::string path;
    std::vector<int> dims;
};

// For example {3, 4} gives "3 x 4" and {7} gives "7 values".
std::string sizeText(const std::vector<int>& dims) {
    std::string text;
    for (std::size_t i = 0; i < dims.size(); ++i)
        text += (i ? " x " : "") + std::to_string(dims[i]);
    return text + (dims.size() == 1 ? " values" : "");
}

// The files of one statistic (mean, variance and weights; a filter's two coefficient sets) are
// written together with the same size. When one differs, it is damaged (cut short, or replaced
// by another file), and the analysis would read past its end or score with the wrong numbers.
// Vector files that are missing stay empty and are left to the stages that use them.
void checkSameSize(const std::vector<ModelSize>& files) {
    const ModelSize* first = nullptr;
    for (const ModelSize& f : files) {
        // Only a one-dimension size of 0 is skipped: that is a vector file that could not be
        // opened. An empty matrix still takes part in the comparison.
        if (f.dims.size() == 1 && f.dims[0] == 0) continue;
        // The first non-skipped file is the reference for all the others. With sizes 5, 5 and 6,
        // the third file raises, and the text names it and the first.
        if (!first) {
            first = &f;
        } else if (f.dims != first->dims) {
            raise("Model files of different sizes: " + f.path + " holds " + sizeText(f.dims) +
                  " where " + first->path + " holds " + sizeText(first->dims) +
                  "; one of them is damaged.");
        }
    }
}

// The overload picks the dimensions by container type: one for a vector, two for a matrix, three
// for a 3D array.
ModelSize sizeOf(const std::string& path, const Vec& v) { return {path, {v.size()}}; }
ModelSize sizeOf(const std::string& path, const Mat& m) { return {path, {m.nrows, m.ncols}}; }
ModelSize sizeOf(const std::string& path, const Mat3D& m) { return {path, {m.d1, m.d2, m.d3}}; }

}  // namespace

// An out-of-range index yields the first name rather than failing.
const char* voiceName(int index) {
    if (index < 0 || index >= kVoiceCount) return kVoiceNames[0];
    return kVoiceNames[index];
}

// The match is exact and case-sensitive. An unknown or empty name is traced and gives voice 0.
int voiceIndexFromName(const std::string& name) {
    for (int i = 0; i < kVoiceCount; ++i)
        if (name == kVoiceNames[i]) return i;
    trace("Incorrect teacher name given. Default set to American male (Torvin).");
    return 0;
}

// Any name outside the table, including an empty one, is traced and gives -92.
int lessonNumFromName(const std::string& name) {
    for (const PairName& p : kPairNames)
        if (name == p.name) return p.lessonNum;
    trace("Lesson not in consonant list: Assuming a vowel lesson.");
    return -92;
}

// Maps 1 and 2 to 0 and 1. Any other value raises, and the text goes to the caller.
int placeInPairFromArg(int place) {
    if (place != 1 && place != 2) raise("Incorrect value for PlaceInPair.");
    return place - 1;
}

std::string LumeriseEngine::sharedFolder() const { return dataRoot + "datafiles_dat/"; }

std::string LumeriseEngine::genderFolder() const {
    return dataRoot + (maleModels ? "datafiles_dat/Male/" : "datafiles_dat/Female/");
}

// An out-of-range voice reads the first voice's folder, through voiceName.
std::string LumeriseEngine::wordFolder(int voice) const {
    return dataRoot + "words_dat/" + voiceName(voice) + "/";
}

bool LumeriseEngine::LoadModels(const char* paths, bool male, const char* voice) {
    // A reload overwrites the models an analysis reads, so nothing may be analysed until it
    // has completed.
    initialised = false;
    try {
        // A null paths argument is treated as an empty string, so every folder becomes relative.
        std::string p = paths ? paths : "";
        std::size_t comma = p.find(',');
        // With no comma, the one path serves as both the data root and the output folder. With
        // "data/,out/", dataRoot is "data/" and outputDir is "out/". Only the first comma splits,
        // and the output part is cut to 100 characters.
        if (comma == std::string::npos) {
            dataRoot = p;
            outputDir = p;
        } else {
            dataRoot = p.substr(0, comma);
            outputDir = p.substr(comma + 1, 100);
        }
        maleModels = male;
        // A null voice becomes "", which matches no name and so gives voice 0 with a trace.
        voiceIndex = voiceIndexFromName(voice ? voice : "");

        const std::string shared = sharedFolder();
        const std::string gender = genderFolder();
        // G selects the M or F variant of the gender-specific file names.
        const std::string G = maleModels ? "M" : "F";
        Models& m = models;

        // A vector or int matrix file that cannot be opened leaves its container as it was; the
        // stage that uses it tests its size.
        loadVector(shared, "hpf44K2K", "Num", m.hpfNum);
        loadVector(shared, "hpf44K2K", "Den", m.hpfDen);
        loadVector(shared, "EarLoudness", "YA", m.earYA);
        loadVector(shared, "EarLoudness", "YB", m.earYB);
        loadVector(shared, "EarLoudness", "BB", m.earBB);
        loadVector(shared, "EarLoudness", "BA", m.earBA);
        loadVector(shared, "freqCorFine", "HeadSetDiff", m.headSetDiff);
        // loadMatrix and load3D raise when a file cannot be opened, so these files are required. A
        // missing one ends the load with its path in lastError.
        load3D(shared, "frictDiscDataMel", "WholekVec", 4, m.frictK);
        load3D(shared, "frictDiscDataMel", "WholeVarVec", 4, m.frictVar);
        load3D(shared, "frictDiscDataMel", "WholeMeanVec", 4, m.frictMean);
        // The empty variable makes the file name "formants.dat".
        loadIntMatrix(gender, "formants", "", m.formants);
        // Reads avgArray_DP into avgArray as a Mat, then avgArray_INT into avgArrayCodes as an
        // IMat.
        loadPair(gender, "avgFreqsArray", "avgArray", m.avgArray, m.avgArrayCodes);
        loadMatrix(gender, "avgFreqsArrayFrict" + G, "avgFreqsArray", m.avgFreqsArrayFrict);
        loadVector(gender, "kVoicFreq" + G, "MeanVec", m.voicFreqMean);
        loadVector(gender, "kVoicFreq" + G, "VarVec", m.voicFreqVar);
        loadVector(gender, "kVoicFreq" + G, "k", m.voicFreqK);
        loadVector(gender, "kVoicAll" + G, "MeanVec", m.voicAllMean);
        loadVector(gender, "kVoicAll" + G, "VarVec", m.voicAllVar);
        loadVector(gender, "kVoicAll" + G, "k", m.voicAllK);
        load3D(gender, "AllDiscDataMel" + G, "WholeMeanVec", 46, m.allDiscMean);
        load3D(gender, "AllDiscDataMel" + G, "WholeVarVec", 46, m.allDiscVar);
        load3D(gender, "AllDiscDataMel" + G, "WholekVec", 46, m.allDiscK);
        loadMatrix(gender, "vowelDiscDataMel", "WholekVec_10", m.vowelDiscK);
        loadMatrix(gender, "vowelDiscDataMel", "WholeVarVec_10", m.vowelDiscVar);
        loadMatrix(gender, "vowelDiscDataMel", "WholeMeanVec_10", m.vowelDiscMean);
        loadIntMatrix(gender, "ConfsDataAll", "ConsConfsMat", m.consConfsMat);
        loadMatrix(gender, "ConfsDataAll", "fractMat", m.fractMat);
        loadVector(shared, "shChDiscr", "MeanVec", m.shChMean);
        loadVector(shared, "shChDiscr", "VarVec", m.shChVar);
        loadVector(shared, "shChDiscr", "k", m.shChK);
        loadVector(shared, "bv", "MeanVec", m.bvMean);
        loadVector(shared, "bv", "VarVec", m.bvVar);
        loadVector(shared, "bv", "k", m.bvK);
        loadVector(shared, "hpfSilenceFilt", "Num", m.hpfSilenceNum);
        loadVector(shared, "hpfSilenceFilt", "Den", m.hpfSilenceDen);
        loadMatrix(shared, "ffth", "mean", m.ffthMean);
        loadMatrix(shared, "ffth", "var", m.ffthVar);
        loadMatrix(shared, "ffth", "k", m.ffthK);
        loadVector(shared, "ffthall", "mean", m.ffthallMean);
        loadVector(shared, "ffthall", "var", m.ffthallVar);
        loadVector(shared, "ffthall", "k", m.ffthallK);
        loadMatrix(gender, "BAVect" + G, "BAVect", m.baVect);

        // Rebuilds the same names the loads used, so an error names the real file. The 3D names
        // need the plane count written into the variable by hand: "WholekVec_4" gives the same
        // name load3D opened.
        const auto file = [](const std::string& folder, const std::string& base,
                             const std::string& variable) {
            return dataFileName(folder, base, variable);
        };
        const std::string g46 = "AllDiscDataMel" + G;
        checkSameSize({sizeOf(file(shared, "hpf44K2K", "Num"), m.hpfNum),
                       sizeOf(file(shared, "hpf44K2K", "Den"), m.hpfDen)});
        checkSameSize({sizeOf(file(shared, "EarLoudness", "YA"), m.earYA),
                       sizeOf(file(shared, "EarLoudness", "YB"), m.earYB)});
        checkSameSize({sizeOf(file(shared, "EarLoudness", "BB"), m.earBB),
                       sizeOf(file(shared, "EarLoudness", "BA"), m.earBA)});
        checkSameSize({sizeOf(file(shared, "frictDiscDataMel", "WholekVec_4"), m.frictK),
                       sizeOf(file(shared, "frictDiscDataMel", "WholeVarVec_4"), m.frictVar),
                       sizeOf(file(shared, "frictDiscDataMel", "WholeMeanVec_4"), m.frictMean)});
        checkSameSize({sizeOf(file(gender, "kVoicFreq" + G, "MeanVec"), m.voicFreqMean),
                       sizeOf(file(gender, "kVoicFreq" + G, "VarVec"), m.voicFreqVar),
                       sizeOf(file(gender, "kVoicFreq" + G, "k"), m.voicFreqK)});
        checkSameSize({sizeOf(file(gender, "kVoicAll" + G, "MeanVec"), m.voicAllMean),
                       sizeOf(file(gender, "kVoicAll" + G, "VarVec"), m.voicAllVar),
                       sizeOf(file(gender, "kVoicAll" + G, "k"), m.voicAllK)});
        checkSameSize({sizeOf(file(gender, g46, "WholeMeanVec_46"), m.allDiscMean),
                       sizeOf(file(gender, g46, "WholeVarVec_46"), m.allDiscVar),
                       sizeOf(file(gender, g46, "WholekVec_46"), m.allDiscK)});
        checkSameSize({sizeOf(file(gender, "vowelDiscDataMel", "WholekVec_10"), m.vowelDiscK),
                       sizeOf(file(gender, "vowelDiscDataMel", "WholeVarVec_10"), m.vowelDiscVar),
                       sizeOf(file(gender, "vowelDiscDataMel", "WholeMeanVec_10"), m.vowelDiscMean)});
        checkSameSize({sizeOf(file(shared, "shChDiscr", "MeanVec"), m.shChMean),
                       sizeOf(file(shared, "shChDiscr", "VarVec"), m.shChVar),
                       sizeOf(file(shared, "shChDiscr", "k"), m.shChK)});
        checkSameSize({sizeOf(file(shared, "bv", "MeanVec"), m.bvMean),
                       sizeOf(file(shared, "bv", "VarVec"), m.bvVar),
                       sizeOf(file(shared, "bv", "k"), m.bvK)});
        checkSameSize({sizeOf(file(shared, "hpfSilenceFilt", "Num"), m.hpfSilenceNum),
                       sizeOf(file(shared, "hpfSilenceFilt", "Den"), m.hpfSilenceDen)});
        checkSameSize({sizeOf(file(shared, "ffth", "mean"), m.ffthMean),
                       sizeOf(file(shared, "ffth", "var"), m.ffthVar),
                       sizeOf(file(shared, "ffth", "k"), m.ffthK)});
        checkSameSize({sizeOf(file(shared, "ffthall", "mean"), m.ffthallMean),
                       sizeOf(file(shared, "ffthall", "var"), m.ffthallVar),
                       sizeOf(file(shared, "ffthall", "k"), m.ffthallK)});

        // Reached only after every load and every size check has passed.
        initialised = true;
        return true;
    } catch (const std::bad_alloc&) {
        // Out of memory is reported with a fixed text instead of the exception's own text.
        lastError = kBadAllocText;
    } catch (const std::exception& e) {
        lastError = e.what();
    }
    // Models may already be partly overwritten here. Keeping initialised false stops any analysis
    // on them until a later load succeeds.
    initialised = false;
    return false;
}

bool LumeriseEngine::runAnalysis(const AnalysisInput& input, const PairLesson& pair) {
    // Without a completed load, result, lastError and the plot lists are left as they were.
    if (!initialised) return false;
    // The engine passes itself, so the analysis reads the models and fills result. The message and
    // the plot lists are refreshed whether the run succeeds or fails.
    bool ok = lumerise(*this, input, pair);
    lastError = result.message;
    fillPlotExports();
    return ok;
}

// All four lists are emptied first, so one run's tracks never mix with the previous run's.
void LumeriseEngine::fillPlotExports() {
    userPointCounts.clear();
    userPoints.clear();
    teacherPointCounts.clear();
    teacherPoints.clear();
    // One count per announced vowel, even when a track is missing, so a caller that reads
    // vowelTrackCount counts never reads past the list.
    for (int i = 0; i < result.vowelTrackCount; ++i) {
        // User and teacher tracks are flattened the same way. For example, a vowelTrackCount of 3
        // with only 2 user tracks gives user counts [a, b, 0].
        appendTrack(i < result.userTracks.count() ? &result.userTracks[i] : nullptr,
                    userPointCounts, userPoints);
        appendTrack(i < result.expTracks.count() ? &result.expTracks[i] : nullptr,
                    teacherPointCounts, teacherPoints);
    }
}

}  // namespace lumerise
