// The engine object: its state, model data and the operations behind the exported table.
#pragma once

#include <string>
#include <vector>

#include "containers.h"

namespace lumerise {

// Results of the last analysis. Counts start at 0 and scalars at 0.
struct AnalysisResult {
    double totalScore = 0.0;  // 20..100 after a successful analysis, -1.0 after a failed one
    Vec phonScores;           // score per expected phoneme (0..100)
    IVec heardPhon;           // code heard in place of each expected phoneme; -100 where none
    IMat userBnd;             // 2 x n, learner's boundaries in ms: row 0 starts, row 1 ends
    IMat expBnd;              // 2 x n, teacher's boundaries in ms
    int vowelTrackCount = 0;
    MatArray userTracks;  // per vowel: row 0 first formant, row 1 second formant
    MatArray expTracks;
    Vec contrast;  // minimal-pair contrast values
    Vec userLoud;
    Vec userPitch;
    Vec teacherLoud;
    Vec teacherPitch;
    double normGain = 0.0;
    double wordStart = 0.0;
    double wordEnd = 0.0;
    std::string message;  // set only on failure, never cleared
    // Copies of userBnd and heardPhon as doubles, kept for the engine's own use.
    Mat userBndValues;
    Vec heardPhonValues;
};

// The minimal-pair context of an analysis.
struct PairLesson {
    bool isPair = false;
    int pairArg = 0;
    int lessonNum = 0;
    int PlaceInPair = 0;  // 0 for the first word of the pair, 1 for the second
    // Derived by the phoneme analysis from lessonNum.
    int lessonKind = 0;    // 0: acoustic contrast test; 1 and 2: judged from the classification
    int contrastCode = 0;  // phoneme code of the other word's sound
    int contrastPos = 0;   // pairArg + 1 for the lessons judged from the classification
    int targetPos = 0;     // 1-based phoneme that carries the lesson result
    int lessonIndex = -1;  // acoustic test number; -1 when the lesson has none
};

// Model data, one field per file variable, filled by LoadModels in the order listed.
struct Models {
    Vec hpfNum, hpfDen;                        // hpf44K2K
    Vec earYA, earYB, earBB, earBA;            // EarLoudness
    Vec headSetDiff;                           // freqCorFine
    Mat3D frictK, frictVar, frictMean;         // frictDiscDataMel, 4 planes
    IMat formants;                             // formants
    Mat avgArray;                              // avgFreqsArray avgArray_DP
    IMat avgArrayCodes;                        // avgFreqsArray avgArray_INT
    Mat avgFreqsArrayFrict;                    // avgFreqsArrayFrict{M,F}
    Vec voicFreqMean, voicFreqVar, voicFreqK;  // kVoicFreq{M,F}
    Vec voicAllMean, voicAllVar, voicAllK;     // kVoicAll{M,F}
    Mat3D allDiscMean, allDiscVar, allDiscK;   // AllDiscDataMel{M,F}, 46 planes
    Mat vowelDiscK, vowelDiscVar, vowelDiscMean;  // vowelDiscDataMel *_10
    IMat consConfsMat;                         // ConfsDataAll ConsConfsMat
    Mat fractMat;                              // ConfsDataAll fractMat
    Vec shChMean, shChVar, shChK;              // shChDiscr
    Vec bvMean, bvVar, bvK;                    // bv
    Vec hpfSilenceNum, hpfSilenceDen;          // hpfSilenceFilt
    Mat ffthMean, ffthVar, ffthK;              // ffth
    Vec ffthallMean, ffthallVar, ffthallK;     // ffthall
    Mat baVect;                                // BAVect{M,F}
};

// The inputs of one analysis, copied from the caller's arrays.
struct AnalysisInput {
    Vec samples;      // the recording as read (16-bit values, not yet scaled)
    std::string wordKey;
    Vec frameValues;  // real-time processor: best normalised difference value per frame
    Vec candidates;   // 6 values per frame: three (cost, lag) pitch candidates
    IVec frameLags;   // chosen lag per frame
};

class LumeriseEngine {
public:
    std::string waveName = "test.wav";
    double sampleRate = 44100.0;
    std::string dataRoot;
    std::string outputDir;
    int voiceIndex = 0;
    bool maleModels = true;
    AnalysisResult result;
    std::vector<int> userPointCounts, userPoints, teacherPointCounts, teacherPoints;
    bool initialised = false;
    std::string lastError;
    Models models;

    // Loads every model file; false with lastError set when any step raises.
    bool LoadModels(const char* paths, bool male, const char* voiceName);

    // Runs one analysis (argument handling and the not-initialised answer included) and fills
    // the four plot export lists from the result's tracks.
    bool runAnalysis(const AnalysisInput& input, const PairLesson& pair);
    void fillPlotExports();

    // Folders under dataRoot.
    std::string sharedFolder() const;  // "datafiles_dat/"
    std::string genderFolder() const;  // "datafiles_dat/Male/" or ".../Female/"
    std::string wordFolder(int voice) const;  // "words_dat/<voice name>/"
};

inline constexpr int kVoiceCount = 10;
// The voice's name; index outside 0..9 gives "Torvin".
const char* voiceName(int index);
// Exact, case-sensitive; an unknown name gives 0 (with a trace line).
int voiceIndexFromName(const std::string& name);
// The voice that shares the accent: the index with the lowest bit flipped.
inline int partnerVoice(int index) { return index ^ 1; }
// Minimal-pair lesson number of a pair name; -92 for any other name (with a trace line).
int lessonNumFromName(const std::string& name);
// PlaceInPair given as 1 or 2, stored as 0 or 1; anything else raises
// "Incorrect value for PlaceInPair.".
int placeInPairFromArg(int place);

// The analysis pipeline over one recording: true on success; on failure result holds the
// failure values and result.message the text.
bool lumerise(LumeriseEngine& engine, const AnalysisInput& input, const PairLesson& pair);

}  // namespace lumerise
