// Small helpers shared by the engine's tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "containers.h"
#include "errors.h"

namespace lumerise {

// The text of the EngineError that f raises, or "<no error>".
template <class F>
std::string errorText(F&& f) {
    try {
        f();
    } catch (const EngineError& e) {
        return e.what();
    }
    return "<no error>";
}

inline Vec vecOf(const std::vector<double>& v) { return Vec(v.data(), int(v.size())); }
inline IVec ivecOf(const std::vector<int>& v) { return IVec(v.data(), int(v.size())); }

// Keeps every trace line composed while it lives; restores the discarding sink afterwards.
class TraceCapture {
public:
    TraceCapture() { setTraceSink(&TraceCapture::sink, this); }
    ~TraceCapture() { setTraceSink(nullptr, nullptr); }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    int count(std::string_view line) const {
        int n = 0;
        for (const auto& l : lines)
            if (l == line) ++n;
        return n;
    }
    std::vector<std::string> lines;

private:
    static void sink(void* context, std::string_view line) {
        static_cast<TraceCapture*>(context)->lines.emplace_back(line);
    }
};

}  // namespace lumerise
