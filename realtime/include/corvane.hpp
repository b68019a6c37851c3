// corvane for C++: a processor object of corvane.h owned by a class, its arrays as spans.
//
// Header only, over the C interface alone: code that includes it links libcorvane.so and nothing
// else of the processor. No member lets an exception out except the constructor, which raises
// std::bad_alloc when the processor cannot be made.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <span>

#include "corvane.h"

namespace corvane::client {

class Processor {
  public:
    // A processor of its own (CreateCorvane), released with the object.
    Processor() : object_(static_cast<CorvaneObject*>(CreateCorvane())) {
        if (!object_) throw std::bad_alloc();
    }

    // Starts a recording of up to capacity samples at sampleRate.
    void init(int32_t sampleRate, int32_t capacity) {
        ops().Init(object_.get(), sampleRate, capacity);
    }
    // Stores a block (samples beyond the capacity are dropped) and processes what it can.
    void addSamples(std::span<const int16_t> block) {
        ops().AddSamples(object_.get(), block.data(), static_cast<int32_t>(block.size()));
    }
    void flush() { ops().Flush(object_.get()); }

    // The arrays stay valid until the next init or the processor's end.
    std::span<const int16_t> samples() const {
        return view(ops().Samples(object_.get()), sampleCount());
    }
    std::span<const double> frameValues() const {
        return view(ops().FrameValues(object_.get()), frameCount());
    }
    std::span<const int32_t> frameLags() const {
        return view(ops().FrameLags(object_.get()), frameCount());
    }
    // CORVANE_CANDIDATE_VALUES per frame: cost 1, lag 1, cost 2, lag 2, cost 3, lag 3.
    std::span<const double> candidates() const {
        return view(ops().Candidates(object_.get()), CORVANE_CANDIDATE_VALUES * frameCount());
    }
    int32_t frameCount() const { return ops().FrameCount(object_.get()); }
    int32_t sampleCount() const { return ops().SampleCount(object_.get()); }  // the capacity

    // The C object, for code that still calls the operations itself.
    void* handle() const { return object_.get(); }

  private:
    struct Release {
        void operator()(CorvaneObject* o) const { o->ops->Release(o); }
    };
    const CorvaneOps& ops() const { return *object_->ops; }
    template <class T>
    static std::span<const T> view(const T* data, int32_t count) {
        if (!data || count <= 0) return {};
        return {data, static_cast<size_t>(count)};
    }

    std::unique_ptr<CorvaneObject, Release> object_;
};

}  // namespace corvane::client
