// The engine object: model loading with its folders and error path, the voice and pair tables,
// and the hand-out of results.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "testutil.h"
#include "datafiles.h"
#include "engine.h"
#include "testmodels.h"

using namespace lumerise;

namespace {

// Collects the trace lines composed while it lives.
// One model set shared by the tests that only read it.
class EngineModels : public ::testing::Test {
protected:
    // Runs once before the suite's first test and writes the model files into one folder that
    // every EngineModels test reads, so these tests must never change or delete files there.
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TempDir>("lumerise_models");
        writeTestModels(dir_->path());
    }
    // Releases the shared folder object once, after the suite's last test has run.
    static void TearDownTestSuite() { dir_.reset(); }
    // Valid only between the suite's set-up and tear-down, since it dereferences dir_. The path
    // ends in a separator, because file names such as "datafiles_dat/Male/" are appended to it
    // directly.
    static const std::string& root() { return dir_->path(); }

private:
    // Static, so that one folder outlives every fixture object that gtest creates per test.
    static std::unique_ptr<TempDir> dir_;
};
// A non-inline static data member needs this definition outside the class.
std::unique_ptr<TempDir> EngineModels::dir_;

// A plain TEST rather than the fixture, so it gets its own empty folder; nothing was written
// there, so loading stops at the first file it requires.
TEST(EngineLoad, EmptyFolderFailsNamingTheFirstRequiredFile) {
    TempDir dir("lumerise_empty");
    LumeriseEngine e;
    EXPECT_FALSE(e.LoadModels(dir.path().c_str(), true, "Torvin"));
    EXPECT_FALSE(e.initialised);
    // Vector files that are missing are left to the stages that use them; the first matrix
    // file is required.
    EXPECT_EQ(e.lastError,
              "Cannot open data file: " + dir.path() + "datafiles_dat/frictDiscDataMel_WholekVec_4.dat");
}

TEST_F(EngineModels, TestSetLoadsInTheShapesWritten) {
    LumeriseEngine e;
    ASSERT_TRUE(e.LoadModels(root().c_str(), true, "Torvin")) << e.lastError;
    EXPECT_TRUE(e.initialised);
    EXPECT_EQ(e.lastError, "");
    const Models& m = e.models;
    struct VecShape {
        const char* what;
        const Vec& v;
        int n;
    };
    // Each reference binds to a model member, so the check reads the loaded vectors in place. The
    // counts are the ones writeTestModels wrote.
    const VecShape vecs[] = {
        {"hpfNum", m.hpfNum, 3},           {"earYA", m.earYA, 11},
        {"earBA", m.earBA, 3},             {"headSetDiff", m.headSetDiff, 40},
        {"voicFreqK", m.voicFreqK, 128},   {"voicAllVar", m.voicAllVar, 4},
        {"shChMean", m.shChMean, 3},       {"bvK", m.bvK, 40},
        {"hpfSilenceDen", m.hpfSilenceDen, 3}, {"ffthallVar", m.ffthallVar, 8},
    };
    // The streamed name says which vector had the wrong length when a check fails.
    for (const VecShape& s : vecs) EXPECT_EQ(s.v.n, s.n) << s.what;
    struct MatShape {
        const char* what;
        int rows, cols, wantRows, wantCols;
    };
    const MatShape mats[] = {
        {"formants", m.formants.nrows, m.formants.ncols, 10, 2},
        {"avgArray", m.avgArray.nrows, m.avgArray.ncols, 46, 40},
        {"avgArrayCodes", m.avgArrayCodes.nrows, m.avgArrayCodes.ncols, 46, 40},
        {"avgFreqsArrayFrict", m.avgFreqsArrayFrict.nrows, m.avgFreqsArrayFrict.ncols, 40, 4},
        {"vowelDiscMean", m.vowelDiscMean.nrows, m.vowelDiscMean.ncols, 100, 40},
        {"consConfsMat", m.consConfsMat.nrows, m.consConfsMat.ncols, 36, 5},
        {"fractMat", m.fractMat.nrows, m.fractMat.ncols, 5, 36},
        {"ffthK", m.ffthK.nrows, m.ffthK.ncols, 8, 21},
        {"baVect", m.baVect.nrows, m.baVect.ncols, 84, 3},
    };
    for (const MatShape& s : mats) {
        EXPECT_EQ(s.rows, s.wantRows) << s.what;
        EXPECT_EQ(s.cols, s.wantCols) << s.what;
    }
    // Each three-dimensional model is checked as d1 x d2 x d3: the fricative ones as 4 x 4 x 40,
    // and the all-phoneme ones below as 46 x 46 x 40.
    for (const Mat3D* t : {&m.frictK, &m.frictVar, &m.frictMean}) {
        EXPECT_EQ(t->d1, 4);
        EXPECT_EQ(t->d2, 4);
        EXPECT_EQ(t->d3, 40);
    }
    for (const Mat3D* t : {&m.allDiscMean, &m.allDiscVar, &m.allDiscK}) {
        EXPECT_EQ(t->d1, 46);
        EXPECT_EQ(t->d2, 46);
        EXPECT_EQ(t->d3, 40);
    }
    // Row codes of the average spectra: vowels 1..10, then consonants -1..-36.
    EXPECT_EQ(m.avgArrayCodes[0][0], 1);
    // The ten vowel rows take rows 0 to 9, so row 10 is the first consonant (-1), and row 45 is
    // the last: 10 + 36 = 46 rows, -36.
    EXPECT_EQ(m.avgArrayCodes[10][39], -1);
    EXPECT_EQ(m.avgArrayCodes[45][0], -36);
    // The pairwise models read back in their planes: mean and variance symmetric, k antisymmetric,
    // and no variance of 0.
    EXPECT_EQ(m.allDiscMean[3][17][5], m.allDiscMean[17][3][5]);
    EXPECT_EQ(m.allDiscK[3][17][5], -m.allDiscK[17][3][5]);
    // ASSERT stops at the first non-positive cell, so a bad file reports once instead of once per
    // cell.
    for (std::size_t i = 0; i < m.allDiscVar.cells(); ++i) ASSERT_GT(m.allDiscVar.block()[i], 0.0);
    for (std::size_t i = 0; i < m.frictVar.cells(); ++i) ASSERT_GT(m.frictVar.block()[i], 0.0);
}

TEST_F(EngineModels, GenderSelectsTheFolder) {
    for (bool male : {true, false}) {
        SCOPED_TRACE(male);
        LumeriseEngine e;
        ASSERT_TRUE(e.LoadModels(root().c_str(), male, "Lessa")) << e.lastError;
        EXPECT_EQ(e.maleModels, male);
        // The folder is the shared data folder plus Male/ or Female/, picked by the flag given to
        // LoadModels.
        EXPECT_EQ(e.genderFolder(), root() + (male ? "datafiles_dat/Male/" : "datafiles_dat/Female/"));
        const IMat want = testFormants(male);
        // The sizes are compared first, so the loop below cannot run past either block.
        ASSERT_EQ(e.models.formants.cells(), want.cells());
        for (std::size_t i = 0; i < want.cells(); ++i)
            EXPECT_EQ(e.models.formants.block()[i], want.block()[i]);
    }
}

// The G letter: a female file missing from the set is named with F, and the male set is
// unaffected. A failed reload leaves the engine uninitialised.
TEST(EngineLoad, GenderLetterInFileNames) {
    // This test deletes a file, so it uses its own folder and leaves the fixture's shared set
    // intact.
    TempDir dir("lumerise_gender");
    writeTestModels(dir.path());
    const std::string missing = dir.path() + "datafiles_dat/Female/AllDiscDataMelF_WholeVarVec_46.dat";
    std::filesystem::remove(missing);
    LumeriseEngine e;
    // The male set does not use the deleted file, so the first load succeeds.
    ASSERT_TRUE(e.LoadModels(dir.path().c_str(), true, "Torvin")) << e.lastError;
    // A second load on the same engine tries the female set again and stops at the missing file.
    EXPECT_FALSE(e.LoadModels(dir.path().c_str(), false, "Lessa"));
    EXPECT_FALSE(e.initialised);
    EXPECT_EQ(e.lastError, "Cannot open data file: " + missing);
    // Files before the failing one were reloaded from the female folder.
    EXPECT_EQ(e.models.formants[0][0], testFormants(false)[0][0]);
}

TEST(EngineLoad, PathsSplitAtTheFirstComma) {
    const std::string longTail(150, 'x');
    struct Case {
        std::string paths, dataRoot, outputDir;
    };
    // The first comma ends dataRoot and everything after it is outputDir, commas included.
    // outputDir is cut to 100 characters, a trailing comma gives an empty outputDir, and an empty
    // string leaves both empty.
    const Case cases[] = {
        {"/nowhere/a/", "/nowhere/a/", "/nowhere/a/"},
        {"/nowhere/a/,/nowhere/b/", "/nowhere/a/", "/nowhere/b/"},
        {"/nowhere/a/,/nowhere/b,c/", "/nowhere/a/", "/nowhere/b,c/"},
        {"/nowhere/a/," + longTail, "/nowhere/a/", longTail.substr(0, 100)},
        {"/nowhere/a/,", "/nowhere/a/", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paths);
        LumeriseEngine e;
        // No models exist under these paths, so the load fails, but the split into dataRoot and
        // outputDir has already been stored.
        EXPECT_FALSE(e.LoadModels(c.paths.c_str(), true, "Torvin"));
        EXPECT_EQ(e.dataRoot, c.dataRoot);
        EXPECT_EQ(e.outputDir, c.outputDir);
        // rfind from position 0 is a prefix test: the error must name a file under the split-off
        // dataRoot.
        EXPECT_EQ(e.lastError.rfind("Cannot open data file: " + c.dataRoot + "datafiles_dat/", 0), 0u);
    }
}

TEST(EngineTables, VoiceNames) {
    const char* names[kVoiceCount] = {"Torvin", "Lessa", "Odran", "Velmira", "Dastan",
                                      "Senova", "Ruvik", "Talise", "MaoriMale", "MaoriFemale"};
    TraceCapture trace;
    for (int i = 0; i < kVoiceCount; ++i) {
        EXPECT_EQ(voiceIndexFromName(names[i]), i);
        EXPECT_STREQ(voiceName(i), names[i]);
        // Voices pair off in twos: an even index goes with the next one, and an odd index with the
        // one before, so 0 pairs with 1 and 8 with 9.
        EXPECT_EQ(partnerVoice(i), i % 2 ? i - 1 : i + 1);
    }
    EXPECT_TRUE(trace.lines.empty());
    // Matching is exact, so case, spaces and the empty string all fall back to index 0. Each
    // fallback adds one trace line, which makes four here.
    for (const char* unknown : {"torvin", "", "Torvin ", "MAORIFEMALE"}) {
        EXPECT_EQ(voiceIndexFromName(unknown), 0) << unknown;
    }
    EXPECT_EQ(trace.lines, std::vector<std::string>(
                               4, "Incorrect teacher name given. Default set to American male (Torvin)."));
    // An index outside 0 to kVoiceCount - 1 gives the first voice's name.
    EXPECT_STREQ(voiceName(-1), "Torvin");
    EXPECT_STREQ(voiceName(10), "Torvin");

    LumeriseEngine e;
    e.dataRoot = "/d/";
    // The voice's word folder is dataRoot + "words_dat/" + its name + "/".
    EXPECT_EQ(e.wordFolder(9), "/d/words_dat/MaoriFemale/");
    EXPECT_EQ(e.sharedFolder(), "/d/datafiles_dat/");
}

// The voice is stored even though loading from "/nowhere/" fails. A null name falls back to index
// 0.
TEST(EngineTables, LoadModelsSetsTheVoice) {
    LumeriseEngine e;
    e.LoadModels("/nowhere/", false, "MaoriFemale");
    EXPECT_EQ(e.voiceIndex, 9);
    e.LoadModels("/nowhere/", false, nullptr);
    EXPECT_EQ(e.voiceIndex, 0);
}

TEST(EngineTables, PairNames) {
    struct Case {
        const char* name;
        int lesson;
    };
    const Case cases[] = {
        {"Pin or fin", 1},       {"Best or vest", 2},     {"Joke or yolk", 3},
        {"And or hand", 4},      {"First or thirst", 5},  {"Tin or thin", 6},
        {"Day or they", 7},      {"Win or wing", 8},      {"Sink or sing", 9},
        {"Ship or chip", 10},    {"Pear or bear", 11},    {"Tore or door", 12},
        {"Coat or goat", 13},    {"Cheap or jeep", 14},   {"Sip or zip", 15},
        {"Fine or vine", 16},    {"Close or clothe", 17}, {"Ear or hear", 18},
        {"Fin or thin", 19},     {"Jam or yam", 20},      {"Peel or feel", 21},
        {"Sheet or sheath", 22}, {"Thin or thing", 23},   {"Wink or wing", 24},
        {"Boat or vote", -100},  {"Light or right", -99}, {"Vest or west", -98},
        {"Me or knee", -97},     {"No or low", -96},      {"Mouse or mouth", -95},
        {"Sea or she", -94},     {"Hat or fat", -93},
    };
    TraceCapture trace;
    for (const Case& c : cases) EXPECT_EQ(lessonNumFromName(c.name), c.lesson) << c.name;
    EXPECT_TRUE(trace.lines.empty());
    // Name matching is case sensitive. An unknown name gives -92, treated as a vowel lesson, with
    // one trace line per call.
    for (const char* other : {"Bit or beat", "ship or chip", ""})
        EXPECT_EQ(lessonNumFromName(other), -92) << other;
    EXPECT_EQ(trace.lines, std::vector<std::string>(
                               3, "Lesson not in consonant list: Assuming a vowel lesson."));
}

// Only the arguments 1 and 2 are accepted, giving places 0 and 1. Anything else throws
// EngineError.
TEST(EngineTables, PlaceInPair) {
    EXPECT_EQ(placeInPairFromArg(1), 0);
    EXPECT_EQ(placeInPairFromArg(2), 1);
    for (int bad : {0, 3, -1}) {
        try {
            placeInPairFromArg(bad);
            // This line is reached only when no exception was thrown.
            ADD_FAILURE() << bad;
        } catch (const EngineError& e) {
            EXPECT_STREQ(e.what(), "Incorrect value for PlaceInPair.");
        }
    }
}

// An uninitialised engine returns false before touching the result, lastError or the plot lists.
TEST(EngineAnalysis, NotInitialisedOnlyReportsFailure) {
    LumeriseEngine e;
    e.result.totalScore = 55.0;
    e.lastError = "earlier";
    e.userPoints = {1, 2};
    EXPECT_FALSE(e.runAnalysis(AnalysisInput{}, PairLesson{}));
    EXPECT_EQ(e.result.totalScore, 55.0);
    EXPECT_EQ(e.lastError, "earlier");
    EXPECT_EQ(e.userPoints, (std::vector<int>{1, 2}));
}

// A failed analysis hands its message on as the last error and clears the plot lists.
TEST(EngineAnalysis, FailedPipelineSetsTheLastError) {
    // Marking the engine initialised without loading models lets the empty input go into the
    // pipeline, which then fails.
    LumeriseEngine e;
    e.initialised = true;
    e.userPoints = {1, 2};
    EXPECT_FALSE(e.runAnalysis(AnalysisInput{}, PairLesson{}));
    // A total score of -1 marks the failed run in the result.
    EXPECT_EQ(e.result.totalScore, -1.0);
    EXPECT_FALSE(e.result.message.empty());
    EXPECT_EQ(e.lastError, e.result.message);
    EXPECT_TRUE(e.userPoints.empty());
    EXPECT_TRUE(e.userPointCounts.empty());
}

TEST(EngineAnalysis, PlotExportsFlattenTracks) {
    LumeriseEngine e;
    e.userPoints = {99};
    AnalysisResult& r = e.result;
    r.vowelTrackCount = 2;
    r.userTracks = MatArray(2);
    // The values fill the matrix row by row: row 0 is F1 (500.9, 510.2, -3.7) and row 1 is F2, as
    // the interleaved export below shows.
    const double u0[] = {500.9, 510.2, -3.7, 1500.5, 1490.0, 1480.99};
    r.userTracks[0] = Mat(2, 3, u0);
    const double u1[] = {300.0, 2200.0};
    r.userTracks[1] = Mat(2, 1, u1);
    // The teacher has only one track although two vowels are announced.
    r.expTracks = MatArray(1);
    const double t0[] = {400.5, 410.5, 1900.5, 1800.5};
    r.expTracks[0] = Mat(2, 2, t0);
    // Each track's points are exported as F1, F2 pairs, cut to int toward zero (-3.7 gives -3,
    // 1480.99 gives 1480). One count is given per track.
    e.fillPlotExports();
    EXPECT_EQ(e.userPointCounts, (std::vector<int>{3, 1}));
    EXPECT_EQ(e.userPoints, (std::vector<int>{500, 1500, 510, 1490, -3, 1480, 300, 2200}));
    // The teacher counts have one entry per announced vowel track, so the missing second track
    // counts 0.
    EXPECT_EQ(e.teacherPointCounts, (std::vector<int>{2, 0}));
    EXPECT_EQ(e.teacherPoints, (std::vector<int>{400, 1900, 410, 1800}));
}

}  // namespace

// A model file cut short or swapped for another keeps the set from loading, and the message names
// the file that differs from its companions and both sizes. Missing vector files stay allowed.
TEST(EngineLoad, AModelFileOfTheWrongSizeIsNamed) {
    struct Case {
        const char* file;     // below datafiles_dat/
        const char* content;  // what the damaged file holds
        const char* named;    // the text the message must hold
    };
    const Case cases[] = {
        {"bv_MeanVec.dat", "1 2 3\n", "bv_MeanVec.dat holds 3 values"},
        {"Male/kVoicAllM_k.dat", "1 2\n", "kVoicAllM_k.dat holds 2 values"},
        {"ffth_var.dat", "1 2\n3 4\n", "ffth_var.dat holds 2 x 2"},
        {"hpf44K2K_Den.dat", "1\n", "hpf44K2K_Den.dat holds 1 values"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir("lumerise_sizes");
        writeTestModels(dir.path());
        {
            // trunc replaces the whole file. The block closes the stream, so the content is on
            // disk before LoadModels reads it.
            std::ofstream out(dir.path() + "datafiles_dat/" + c.file, std::ios::trunc);
            out << c.content;
        }
        LumeriseEngine e;
        EXPECT_FALSE(e.LoadModels(dir.path().c_str(), true, "Torvin"));
        EXPECT_FALSE(e.initialised);
        // The message must carry both the general text and the file's own name with its size, as
        // listed in the case.
        EXPECT_NE(e.lastError.find("Model files of different sizes: "), std::string::npos)
            << e.lastError;
        EXPECT_NE(e.lastError.find(c.named), std::string::npos) << e.lastError;
    }
    // Without the file at all, the set loads as before.
    TempDir dir("lumerise_sizes");
    writeTestModels(dir.path());
    // Deleting the vector file instead of damaging it leaves the size check nothing to compare,
    // and the load succeeds.
    std::filesystem::remove(dir.path() + "datafiles_dat/bv_MeanVec.dat");
    LumeriseEngine e;
    EXPECT_TRUE(e.LoadModels(dir.path().c_str(), true, "Torvin")) << e.lastError;
}
