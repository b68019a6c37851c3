/* The library boundary as a C program sees it: only the public header and the C library.
 *
 * argv[1]: a folder holding the test model set (ending in '/').
 * argv[2]: a folder that is empty or does not exist; nothing is created there.
 */
#include <lumerise.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Tallied by CHECK and printed at the end; the exit status is 0 only when no check failed. */
static int passed = 0;
static int failed = 0;

/* A failed check is counted and reported with its file, line and condition text, but the run goes
   on, so one failure does not hide the later ones. The do-while(0) wrapper makes the macro a
   single statement, safe inside an unbraced if/else. */
#define CHECK(cond)                                                              \
    do {                                                                         \
        if (cond) {                                                              \
            ++passed;                                                            \
        } else {                                                                 \
            ++failed;                                                            \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
        }                                                                        \
    } while (0)

/* Every output of Analyse (and the contrast of AnalysePair), preset to values the engine would
 * never write, so untouched outputs can be recognised. */
typedef struct Outputs {
    double totalScore;
    int32_t phonemeCount;
    const double *phonScores;
    const int32_t *heardPhon;
    int32_t boundaryCount;
    const int32_t *userBnd, *expBnd;
    int32_t vowelTrackCount;
    const int32_t *userPointCounts, *userPoints, *teacherPointCounts, *teacherPoints;
    int32_t userLoudCount;
    const double *userLoud;
    int32_t userPitchCount;
    const double *userPitch;
    int32_t teacherLoudCount;
    const double *teacherLoud;
    int32_t teacherPitchCount;
    const double *teacherPitch;
    double normGain, wordStart, wordEnd;
    const double *contrast;
    /* Preset to 0x5A, so an untouched flag is non-zero; the tests therefore only check it for 0. */
    lum_bool ok;
} Outputs;

/* The pointer outputs are preset to the addresses of these two constants, so an untouched pointer
   is recognised by its address, not by the value it points at. */
static const double kMarkD = 12345.0;
static const int32_t kMarkI = 777;

/* Sets every field of the struct, including totalScore and ok, which untouchedAfterTotal does not
   look at. */
static void preset(Outputs *o) {
    o->totalScore = kMarkD;
    o->phonemeCount = o->boundaryCount = o->vowelTrackCount = kMarkI;
    o->userLoudCount = o->userPitchCount = o->teacherLoudCount = o->teacherPitchCount = kMarkI;
    o->phonScores = o->userLoud = o->userPitch = o->teacherLoud = o->teacherPitch = &kMarkD;
    o->contrast = &kMarkD;
    o->heardPhon = o->userBnd = o->expBnd = &kMarkI;
    o->userPointCounts = o->userPoints = o->teacherPointCounts = o->teacherPoints = &kMarkI;
    o->normGain = o->wordStart = o->wordEnd = kMarkD;
    o->ok = 0x5A;
}

/* A short recording and matching real-time processor frames. */
enum { kSamples = 8820, kFrames = 100 };
static int16_t samples[kSamples];
static double frameValues[kFrames];
static double candidates[6 * kFrames];
static int32_t frameLags[kFrames];

static void makeInput(void) {
    int i;
    /* A ramp from -1000 to 1000 repeating every 2001 samples; the largest product, 8819 * 37 =
       326303, fits an int, and every result fits int16_t. */
    for (i = 0; i < kSamples; ++i) samples[i] = (int16_t)(((i * 37) % 2001) - 1000);
    for (i = 0; i < kFrames; ++i) {
        frameValues[i] = 0.2;
        frameLags[i] = 100;
    }
    /* Even slots are costs (0.1) and odd slots lags (100), in the (cost, lag) order of the flat
       candidate array, three pairs per frame. */
    for (i = 0; i < 6 * kFrames; ++i) candidates[i] = (i % 2) ? 100.0 : 0.1;
}

/* The frame arrays and frame count are fixed here, so callers can vary only the sample count and
   pointer. */
static void analyse(void *engine, int32_t nSamples, const int16_t *s, Outputs *o) {
    const LumeriseOps *ops = ((LumeriseObject *)engine)->ops;
    ops->Analyse(engine, nSamples, s, "ship", kFrames, frameValues, candidates, frameLags,
                 &o->totalScore, &o->phonemeCount, &o->phonScores, &o->heardPhon,
                 &o->boundaryCount, &o->userBnd, &o->expBnd, &o->vowelTrackCount,
                 &o->userPointCounts, &o->userPoints, &o->teacherPointCounts, &o->teacherPoints,
                 &o->userLoudCount, &o->userLoud, &o->userPitchCount, &o->userPitch,
                 &o->teacherLoudCount, &o->teacherLoud, &o->teacherPitchCount, &o->teacherPitch,
                 &o->normGain, &o->wordStart, &o->wordEnd, &o->ok);
}

/* Only the place in the pair varies between calls; the lesson text and the argument 1 before place
   stay fixed. */
static void analysePair(void *engine, int32_t place, Outputs *o) {
    const LumeriseOps *ops = ((LumeriseObject *)engine)->ops;
    ops->AnalysePair(engine, kSamples, samples, "ship", kFrames, frameValues, candidates,
                     frameLags, "Ship or chip", 1, place, &o->totalScore, &o->phonemeCount,
                     &o->phonScores, &o->heardPhon, &o->boundaryCount, &o->userBnd, &o->expBnd,
                     &o->vowelTrackCount, &o->userPointCounts, &o->userPoints,
                     &o->teacherPointCounts, &o->teacherPoints, &o->userLoudCount,
                     &o->userLoud, &o->userPitchCount, &o->userPitch, &o->teacherLoudCount,
                     &o->teacherLoud, &o->teacherPitchCount, &o->teacherPitch, &o->normGain,
                     &o->wordStart, &o->wordEnd, &o->contrast, &o->ok);
}

/* Outputs after the total score, untouched since preset(). */
static int untouchedAfterTotal(const Outputs *o) {
    /* totalScore and ok are left out because every failure path writes them; contrast is included
       because Analyse never receives it. */
    return o->phonemeCount == kMarkI && o->phonScores == &kMarkD && o->heardPhon == &kMarkI &&
           o->boundaryCount == kMarkI && o->userBnd == &kMarkI && o->expBnd == &kMarkI &&
           o->vowelTrackCount == kMarkI && o->userPointCounts == &kMarkI &&
           o->userPoints == &kMarkI && o->teacherPointCounts == &kMarkI &&
           o->teacherPoints == &kMarkI && o->userLoudCount == kMarkI && o->userLoud == &kMarkD &&
           o->userPitchCount == kMarkI && o->userPitch == &kMarkD &&
           o->teacherLoudCount == kMarkI && o->teacherLoud == &kMarkD &&
           o->teacherPitchCount == kMarkI && o->teacherPitch == &kMarkD &&
           o->normGain == kMarkD && o->wordStart == kMarkD && o->wordEnd == kMarkD &&
           o->contrast == &kMarkD;
}

/* A NULL text gives false rather than reaching strncmp. */
static int startsWith(const char *text, const char *prefix) {
    return text != NULL && strncmp(text, prefix, strlen(prefix)) == 0;
}

int main(int argc, char **argv) {
    const char *models;
    const char *empty;
    void *engine;
    void *second;
    const LumeriseOps *ops;
    lum_bool ok;
    lum_bool loaded;
    Outputs o;
    char paths[4096];

    /* Exit code 2 separates a usage error from failed checks, which give 1. */
    if (argc < 3) {
        fprintf(stderr, "usage: %s <model folder/> <empty folder/>\n", argv[0]);
        return 2;
    }
    models = argv[1];
    empty = argv[2];
    makeInput();

    engine = CreateLumerise();
    CHECK(engine != NULL);
    /* Without an engine no further call is possible, so the counts so far are printed and the run
       stops. */
    if (engine == NULL) {
        printf("%d passed, %d failed\n", passed, failed);
        return 1;
    }
    ops = ((LumeriseObject *)engine)->ops;
    CHECK(ops != NULL);
    /* A fresh engine reports an empty error text, not NULL. */
    CHECK(ops->LastError(engine) != NULL && ops->LastError(engine)[0] == '\0');

    /* A folder without models: the first file that must exist is named. */
    ok = 0x5A;
    /* The empty folder fails the load, and the error text must name both the folder and the first
       required data file. */
    loaded = ops->LoadModels(engine, empty, 1, "Torvin", &ok);
    CHECK(loaded == 0);
    CHECK(ok == 0);
    CHECK(startsWith(ops->LastError(engine), "Cannot open data file: "));
    CHECK(strstr(ops->LastError(engine), empty) != NULL);
    CHECK(strstr(ops->LastError(engine), "datafiles_dat/frictDiscDataMel_WholekVec_4.dat") != NULL);

    /* Before a successful load both analyses only report failure. */
    preset(&o);
    /* Before any successful load, only the total score and the flag are written; the
       untouchedAfterTotal checks prove that nothing else is. */
    analyse(engine, kSamples, samples, &o);
    CHECK(o.ok == 0);
    CHECK(o.totalScore == -1.0);
    CHECK(untouchedAfterTotal(&o));

    preset(&o);
    analysePair(engine, 1, &o);
    CHECK(o.ok == 0);
    CHECK(o.totalScore == -1.0);
    CHECK(untouchedAfterTotal(&o));

    /* The test model set loads; male and female folders both exist. */
    ok = 0;
    /* The third argument differs between the two loads, and the second load passes two
       comma-joined folders; both loads must succeed. */
    loaded = ops->LoadModels(engine, models, 0, "Lessa", &ok);
    CHECK(loaded != 0);
    CHECK(ok != 0);
    ok = 0;
    snprintf(paths, sizeof paths, "%s,%s", models, models);
    loaded = ops->LoadModels(engine, paths, 1, "Torvin", &ok);
    CHECK(loaded != 0);
    CHECK(ok != 0);

    /* A buzz of 0.2 s holds no word: the failure result, one phoneme slot of -1 / -100. */
    preset(&o);
    /* With models loaded, the outputs match the failure result built in the pipeline: one score of
       -1, one heard code of -100, and a 2 x 1 boundary matrix of -100. */
    analyse(engine, kSamples, samples, &o);
    CHECK(o.ok == 0);
    CHECK(o.totalScore == -1.0);
    CHECK(o.phonemeCount == 1 && o.boundaryCount == 2 && o.vowelTrackCount == 0);
    CHECK(o.phonScores != NULL && o.phonScores[0] == -1.0);
    CHECK(o.heardPhon != NULL && o.heardPhon[0] == -100);
    CHECK(o.userBnd != NULL && o.userBnd[0] == -100 && o.userBnd[1] == -100);
    CHECK(ops->LastError(engine) != NULL && ops->LastError(engine)[0] != '\0');

    /* Null output pointers are skipped. */
    ops->Analyse(engine, kSamples, samples, "ship", kFrames, frameValues, candidates, frameLags,
                 NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
                 NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
    /* This only records that the all-NULL call returned. */
    CHECK(1);

    /* Unusable input arrays give an error text, not a crash. */
    preset(&o);
    /* A negative sample count clears the counts and pointers to 0 and NULL, unlike the pre-load
       failure, which leaves them untouched. */
    analyse(engine, -5, samples, &o);
    CHECK(o.ok == 0);
    CHECK(o.totalScore == -1.0);
    CHECK(o.phonemeCount == 0 && o.phonScores == NULL && o.userLoudCount == 0);
    CHECK(startsWith(ops->LastError(engine), "Incorrect input"));
    preset(&o);
    analyse(engine, kSamples, NULL, &o);
    CHECK(o.ok == 0);
    CHECK(o.totalScore == -1.0);

    /* A bad place in the pair: the phoneme outputs are cleared, the later ones left alone and
     * the earlier error text kept. */
    preset(&o);
    /* Place 3 is rejected. The phoneme outputs are cleared, the outputs after them keep their
       preset marks, and the error text is still the one left by the NULL-samples call above. */
    analysePair(engine, 3, &o);
    CHECK(o.ok == 0);
    CHECK(o.totalScore == -1.0);
    CHECK(o.phonemeCount == 0 && o.boundaryCount == 0 && o.vowelTrackCount == 0);
    CHECK(o.phonScores == NULL && o.heardPhon == NULL && o.userBnd == NULL && o.expBnd == NULL);
    CHECK(o.userPointCounts == NULL && o.userPoints == NULL && o.teacherPointCounts == NULL &&
          o.teacherPoints == NULL);
    CHECK(o.userLoudCount == kMarkI && o.userLoud == &kMarkD && o.normGain == kMarkD &&
          o.contrast == &kMarkD);
    CHECK(startsWith(ops->LastError(engine), "Incorrect input"));

    /* With no earlier error the bad place's own text is reported. */
    second = CreateLumerise();
    CHECK(second != NULL);
    if (second != NULL) {
        ok = 0;
        CHECK(ops->LoadModels(second, models, 1, "Torvin", &ok) != 0);
        preset(&o);
        analysePair(second, 3, &o);
        CHECK(o.ok == 0);
        CHECK(o.totalScore == -1.0);
        CHECK(strcmp(ops->LastError(second), "Incorrect value for PlaceInPair.") == 0);
        preset(&o);
        /* Place 2 must also fail; its error text is not checked. */
        analysePair(second, 2, &o);
        CHECK(o.ok == 0);
        CHECK(o.totalScore == -1.0);
        ((LumeriseObject *)second)->ops->Release(second);
    }

    /* Each engine is released through its own ops table; the second engine was released inside its
       block. */
    ops->Release(engine);

    /* The summary is printed whether or not checks failed. */
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
