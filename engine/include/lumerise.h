/* lumerise: the Varnolt speech analysis engine.
 *
 * CreateLumerise() makes one engine object. Its first member points to a table of operations in a
 * fixed slot order; every operation takes the object as its first argument and never lets an
 * exception out. Texts are zero-terminated UTF-8. Pointers the engine hands out point into the
 * object and stay valid until the next LoadModels, Analyse, AnalysePair or Release.
 *
 * This header is plain C and ABI-stable: add slots only at the end.
 */
#ifndef LUMERISE_H
#define LUMERISE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define LUMERISE_API __attribute__((visibility("default")))
#else
#define LUMERISE_API
#endif

/* A byte-sized truth value: 0 false, anything else true. */
typedef uint8_t lum_bool;

typedef struct LumeriseOps {
    /* Slot 0: destroys the object. */
    void (*Release)(void *self);

    /* Slot 1: loads every model file. paths is "dataRoot" or "dataRoot,outputDir", each ending in
     * a path separator. male selects the male models; voiceName one of the teacher voices. */
    lum_bool (*LoadModels)(void *self, const char *paths, lum_bool male, const char *voiceName,
                           lum_bool *ok);

    /* Slot 2: analyses one recording against the teacher's word data. */
    void (*Analyse)(void *self,
                    /* inputs */
                    int32_t nSamples, const int16_t *samples, const char *wordKey, int32_t nFrames,
                    const double *frameValues, const double *candidates /* 6 per frame */,
                    const int32_t *frameLags,
                    /* outputs */
                    double *totalScore, int32_t *phonemeCount, const double **phonScores,
                    const int32_t **heardPhon, int32_t *boundaryCount /* 2 x phonemes */,
                    const int32_t **userBnd, const int32_t **expBnd, int32_t *vowelTrackCount,
                    const int32_t **userPointCounts, const int32_t **userPoints,
                    const int32_t **teacherPointCounts, const int32_t **teacherPoints,
                    int32_t *userLoudCount, const double **userLoud, int32_t *userPitchCount,
                    const double **userPitch, int32_t *teacherLoudCount,
                    const double **teacherLoud, int32_t *teacherPitchCount,
                    const double **teacherPitch, double *normGain, double *wordStart,
                    double *wordEnd, lum_bool *ok);

    /* Slot 3: as Analyse, for one word of a minimal pair. placeInPair is 1 or 2. */
    void (*AnalysePair)(void *self,
                        /* inputs */
                        int32_t nSamples, const int16_t *samples, const char *wordKey,
                        int32_t nFrames, const double *frameValues, const double *candidates,
                        const int32_t *frameLags, const char *pairName, int32_t pairArg,
                        int32_t placeInPair,
                        /* outputs */
                        double *totalScore, int32_t *phonemeCount, const double **phonScores,
                        const int32_t **heardPhon, int32_t *boundaryCount,
                        const int32_t **userBnd, const int32_t **expBnd,
                        int32_t *vowelTrackCount, const int32_t **userPointCounts,
                        const int32_t **userPoints, const int32_t **teacherPointCounts,
                        const int32_t **teacherPoints, int32_t *userLoudCount,
                        const double **userLoud, int32_t *userPitchCount,
                        const double **userPitch, int32_t *teacherLoudCount,
                        const double **teacherLoud, int32_t *teacherPitchCount,
                        const double **teacherPitch, double *normGain, double *wordStart,
                        double *wordEnd, const double **contrast, lum_bool *ok);

    /* Slot 4: the text of the last error; valid until the next operation on the object. */
    const char *(*LastError)(void *self);
} LumeriseOps;

/* What CreateLumerise returns points to this. */
typedef struct LumeriseObject {
    const LumeriseOps *ops;
} LumeriseObject;

/* A new engine, or NULL when memory is exhausted. */
LUMERISE_API void *CreateLumerise(void);

#ifdef __cplusplus
}
#endif

#endif /* LUMERISE_H */
