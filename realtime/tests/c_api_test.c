/* The corvane library as a C program sees it: only the public header and the C library. */
#include <corvane.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Tallies of passed and failed checks; main prints both and returns 1 when any check failed. */
static int passed = 0;
static int failed = 0;

static void check(int ok, const char *what) {
    if (ok) {
        ++passed;
    } else {
        ++failed;
        printf("FAILED: %s\n", what);
    }
}

#define RATE 44100
#define PI 3.14159265358979323846

/* One second of a 147 Hz tone (lag 75 at 11025 Hz) with two overtones. When poison is set, every
 * sample the decimation skips is loud noise, so only an in-phase decimation still hears the tone. */
static int16_t *makeTone(int poison) {
    int16_t *s = malloc(RATE * sizeof *s);
    /* The generator advances on every sample, poisoned or not, so each call yields the same noise
       at the same positions. */
    unsigned state = 777u;
    for (int i = 0; i < RATE; ++i) {
        double ph = 2.0 * PI * 147.0 * i / RATE;
        /* The three amplitudes add up to at most 15000, so the sum fits an int16_t without
           clipping. */
        s[i] = (int16_t)(9000.0 * sin(ph) + 4000.0 * sin(2 * ph) + 2000.0 * sin(3 * ph));
        state = state * 1664525u + 1013904223u;
        /* Positions 0, 4, 8, … keep the tone, since those are the samples the decimation reads;
           the other three of every four become noise. */
        if (poison && i % 4 != 0) s[i] = (int16_t)((int)(state >> 16) - 32768);
    }
    return s;
}

/* Sized for 490 frames: (44100 x 1000 / 44100) / 2 - 10 = 490, with six doubles per frame for
   three (cost, lag) pairs. */
typedef struct {
    double values[490];
    int32_t lags[490];
    double candidates[6 * 490];
} Frames;

/* Always copies all 490 frames, so the object must hold at least that many; both tests Init with
   44100 samples. */
static void readFrames(void *p, Frames *f) {
    const CorvaneOps *ops = ((CorvaneObject *)p)->ops;
    memcpy(f->values, ops->FrameValues(p), sizeof f->values);
    memcpy(f->lags, ops->FrameLags(p), sizeof f->lags);
    memcpy(f->candidates, ops->Candidates(p), sizeof f->candidates);
}

static void testWholeRecording(void) {
    int16_t *s = makeTone(0);
    void *p = CreateCorvane();
    check(p != NULL, "CreateCorvane returns an object");
    if (!p) return;
    const CorvaneOps *ops = ((CorvaneObject *)p)->ops;

    ops->Init(p, 44100, 44100);
    check(ops->FrameCount(p) == 490, "Init(44100, 44100) gives 490 frames");
    check(ops->SampleCount(p) == 44100, "SampleCount is the capacity");

    /* With the whole recording in one block, AddSamples only decimates, and nothing is filtered or
       computed until Flush. */
    ops->AddSamples(p, s, RATE);
    check(memcmp(ops->Samples(p), s, RATE * sizeof *s) == 0, "the samples are kept");
    Frames *f = calloc(1, sizeof *f);
    readFrames(p, f);
    int zero = 1;
    for (int h = 0; h < 490; ++h) {
        if (f->values[h] != 0.0 || f->lags[h] != 0) zero = 0;
        for (int i = 0; i < 6; ++i)
            if (f->candidates[6 * h + i] != 0.0) zero = 0;
    }
    check(zero, "nothing is computed before Flush");

    ops->Flush(p);
    readFrames(p, f);
    int tone = 1;
    /* For 11025 decimated samples, framesAvailable gives floor((11025 - 410) / 22) = 482, and
       Flush computes 481 of them (frames 0..480). */
    for (int h = 0; h <= 480; ++h)
        if (f->lags[h] != 75 || f->candidates[6 * h + 1] != 75.0 || !(f->values[h] < 0.05)) tone = 0;
    check(tone, "Flush computes frames 0..480 with lag 75 for 147 Hz");
    int rest = 1;
    for (int h = 481; h < 490; ++h)
        if (f->values[h] != 0.0 || f->lags[h] != 0 || f->candidates[6 * h] != 0.0) rest = 0;
    /* Init zeroes newly added elements, so frames Flush never reaches keep their 0. */
    check(rest, "frames 481..489 stay 0 on a fresh object");

    free(f);
    free(s);
    ops->Release(p);
}

static void testBlocksOf1001(void) {
    int16_t *s = makeTone(1);
    void *whole = CreateCorvane();
    void *blocks = CreateCorvane();
    if (!whole || !blocks) {
        check(0, "CreateCorvane returns objects");
        return;
    }
    const CorvaneOps *ops = ((CorvaneObject *)whole)->ops;

    ops->Init(whole, 44100, RATE);
    ops->AddSamples(whole, s, RATE);
    ops->Flush(whole);

    /* Each block of 1001 decimates 250 samples; the next starts at the skipped sample 1000. */
    ops->Init(blocks, 44100, RATE);
    /* 1001 is not a multiple of 4, so each block ends part-way through a group of four; 44 full
       blocks leave a final block of 56 samples. */
    for (int i = 0; i < RATE; i += 1001) ops->AddSamples(blocks, s + i, RATE - i < 1001 ? RATE - i : 1001);
    ops->Flush(blocks);

    Frames *a = calloc(1, sizeof *a);
    Frames *b = calloc(1, sizeof *b);
    readFrames(whole, a);
    readFrames(blocks, b);
    check(a->lags[0] == 75 && a->lags[480] == 75, "the poisoned tone still has lag 75 in one block");
    /* The comparison covers the whole struct, including the uncomputed frames 481..489. */
    check(memcmp(a, b, sizeof *a) == 0, "blocks of 1001 give the one-block frames");
    free(a);
    free(b);
    free(s);
    ops->Release(whole);
    ops->Release(blocks);
}

static void testCapacityAndInstance(void) {
    int16_t *s = makeTone(0);
    void *p = getInstanceCorvane();
    check(p != NULL && p == getInstanceCorvane(), "getInstanceCorvane gives one object");
    if (!p) return;
    const CorvaneOps *ops = ((CorvaneObject *)p)->ops;
    ops->Init(p, 44100, 1000);
    /* Only the first 1000 samples are stored; the other 4000 are dropped. */
    ops->AddSamples(p, s, 5000);
    ops->Flush(p);
    check(ops->SampleCount(p) == 1000 && memcmp(ops->Samples(p), s, 1000 * sizeof *s) == 0,
          "samples beyond the capacity are dropped");
    /* 1000 x 1000 / 44100 truncates to 22, 22 / 2 = 11, and 11 - 10 = 1. */
    check(ops->FrameCount(p) == 1, "1000 samples give one frame");
    ops->Release(p);
    /* Release on the shared object returns it unfreed, so the same pointer and its capacity are
       still there. */
    check(getInstanceCorvane() == p && ops->SampleCount(p) == 1000,
          "Release leaves the process-wide object alone");
    free(s);
}

int main(void) {
    testWholeRecording();
    testBlocksOf1001();
    testCapacityAndInstance();
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
