/*
 * Raises engine errors, writes numerical errors to standard error before raising them, and passes
 * composed trace lines to the sink and context last installed; with no sink installed, a trace
 * does nothing.
 */
#include "errors.h"

#include <atomic>
#include <iostream>

namespace lumerise {

namespace {
std::atomic<TraceSink> g_sink{nullptr};
std::atomic<void*> g_context{nullptr};
}  // namespace

void raise(const std::string& text) { throw EngineError(text); }

void nrerror(const std::string& message) {
    std::cerr << "Numerical Recipes run-time error..." << std::endl;
    std::cerr << message << std::endl;
    std::cerr << "...now exiting to system..." << std::endl;
    throw EngineError("Numerical Recipes run-time error...\n" + message);
}

void setTraceSink(TraceSink sink, void* context) {
    // The context is stored before the sink, so a trace that loads the new sink also loads the
    // context meant for it.
    g_context.store(context);
    g_sink.store(sink);
}

void trace(std::string_view line) {
    // The product's sink keeps nothing; only a test installs one.
    if (TraceSink sink = g_sink.load()) sink(g_context.load(), line);
}

}  // namespace lumerise
