// The two exported factories and the operation table behind corvane.h. Every operation catches
// everything: no exception may leave the library.
#include <cstddef>
#include <new>
#include <type_traits>

#include "corvane.h"
#include "processor.h"

namespace {

// What the caller holds: the table pointer first, as CorvaneObject promises, then the processor.
struct Handle {
    const CorvaneOps* ops;
    corvane::Corvane processor;
};
static_assert(std::is_standard_layout_v<Handle> && offsetof(Handle, ops) == 0,
              "callers read the table pointer at the start of the object");

corvane::Corvane* get(void* self) {
    return self ? &static_cast<Handle*>(self)->processor : nullptr;
}

void opRelease(void* self) noexcept {
    delete static_cast<Handle*>(self);
}

// The process-wide object lives until exit, whoever releases it.
void opReleaseShared(void*) noexcept {}

void opInit(void* self, int32_t sampleRate, int32_t capacity) noexcept {
    if (auto* p = get(self)) {
        try {
            p->Init(sampleRate, capacity);
        } catch (...) {
            // Out of memory: the processor is left empty (no samples, no frames).
        }
    }
}

void opAddSamples(void* self, const int16_t* samples, int32_t count) noexcept {
    if (auto* p = get(self)) p->AddSamples(samples, count);
}

void opFlush(void* self) noexcept {
    if (auto* p = get(self)) p->Flush();
}

const int16_t* opSamples(void* self) noexcept {
    auto* p = get(self);
    return p ? p->Samples() : nullptr;
}

const double* opFrameValues(void* self) noexcept {
    auto* p = get(self);
    return p ? p->FrameValues() : nullptr;
}

const int32_t* opFrameLags(void* self) noexcept {
    auto* p = get(self);
    return p ? p->FrameLags() : nullptr;
}

const double* opCandidates(void* self) noexcept {
    auto* p = get(self);
    return p ? p->Candidates() : nullptr;
}

int32_t opFrameCount(void* self) noexcept {
    auto* p = get(self);
    return p ? p->FrameCount() : 0;
}

int32_t opSampleCount(void* self) noexcept {
    auto* p = get(self);
    return p ? p->SampleCount() : 0;
}

constexpr CorvaneOps kOps = {opRelease,     opInit,      opAddSamples, opFlush,      opSamples,
                             opFrameValues, opFrameLags, opCandidates, opFrameCount, opSampleCount};

constexpr CorvaneOps kSharedOps = {opReleaseShared, opInit,        opAddSamples, opFlush,
                                   opSamples,       opFrameValues, opFrameLags,  opCandidates,
                                   opFrameCount,    opSampleCount};

}  // namespace

extern "C" {

CORVANE_API void* CreateCorvane(void) {
    // The processor's constructor allocates nothing; only the handle itself can fail.
    return new (std::nothrow) Handle{&kOps, {}};
}

CORVANE_API void* getInstanceCorvane(void) {
    static Handle shared{&kSharedOps, {}};
    return &shared;
}

}  // extern "C"
