/* corvane: the Varnolt real-time pitch-candidate processor.
 *
 * CreateCorvane() makes a processor object; getInstanceCorvane() hands out the one process-wide
 * object (made on first use, destroyed at process exit). The object's first member points to a
 * table of ten operations in a fixed slot order; every operation takes the object as its first
 * argument and never lets an exception out.
 *
 * Use: Init(sampleRate, capacity), AddSamples any number of times, Flush, then the getters. The
 * input is 16-bit mono at 44100 Hz. Per 2-ms frame the processor reports the best normalised
 * difference value (smaller is more periodic), the chosen pitch lag and three ranked candidates,
 * each a (cost, lag) pair, lags counted at 11025 Hz. The arrays stay valid until the next Init or
 * Release. Objects are independent: several may be fed at the same time, but one object must not
 * be used from two threads at once.
 *
 * This header is plain C and ABI-stable: add slots only at the end.
 */
#ifndef CORVANE_H
#define CORVANE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define CORVANE_API __attribute__((visibility("default")))
#else
#define CORVANE_API
#endif

/* Candidates hold this many doubles per frame: cost 1, lag 1, cost 2, lag 2, cost 3, lag 3. */
#define CORVANE_CANDIDATE_VALUES 6

typedef struct CorvaneOps {
    /* Slot 0: destroys the object. On the process-wide object it does nothing. */
    void (*Release)(void *self);

    /* Slot 1: starts a recording: every position and count goes back to 0 and the arrays are
     * sized for capacity samples. Arrays keep the values of elements that already existed;
     * only elements added by growing start at 0. */
    void (*Init)(void *self, int32_t sampleRate, int32_t capacity);

    /* Slot 2: stores a block of count samples (those beyond the capacity are dropped) and
     * processes what the earlier blocks allow. */
    void (*AddSamples)(void *self, const int16_t *samples, int32_t count);

    /* Slot 3: computes every frame the stored data allows. */
    void (*Flush)(void *self);

    /* Slot 4: the sample buffer, SampleCount() values. */
    const int16_t *(*Samples)(void *self);

    /* Slot 5: the best normalised difference value per frame, FrameCount() values. */
    const double *(*FrameValues)(void *self);

    /* Slot 6: the chosen pitch lag per frame, FrameCount() values. */
    const int32_t *(*FrameLags)(void *self);

    /* Slot 7: CORVANE_CANDIDATE_VALUES x FrameCount() values. */
    const double *(*Candidates)(void *self);

    /* Slot 8: the number of 2-ms frames, (capacity x 1000 / sampleRate) / 2 - 10 (at least 0). */
    int32_t (*FrameCount)(void *self);

    /* Slot 9: the capacity given to Init. */
    int32_t (*SampleCount)(void *self);
} CorvaneOps;

/* What CreateCorvane and getInstanceCorvane return points to this. */
typedef struct CorvaneObject {
    const CorvaneOps *ops;
} CorvaneObject;

/* A new processor, or NULL when memory is exhausted. Free it with its Release operation. */
CORVANE_API void *CreateCorvane(void);

/* The process-wide processor, or NULL when memory is exhausted. */
CORVANE_API void *getInstanceCorvane(void);

#ifdef __cplusplus
}
#endif

#endif /* CORVANE_H */
