// Engine errors and the trace sink.
//
// Every check in the engine raises an EngineError carrying an exact text; the texts reach the
// caller through LastError, so they are part of the library's interface. Errors are caught only
// at the operation boundaries of the engine object.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace lumerise {

class EngineError : public std::runtime_error {
public:
    explicit EngineError(const std::string& text) : std::runtime_error(text) {}
};

// Raises an EngineError with exactly this text.
[[noreturn]] void raise(const std::string& text);

// The numerical error handler shared by allocation and the numerical routines: writes three
// lines to standard error and raises "Numerical Recipes run-time error...\n" + message.
// It does not end the process.
[[noreturn]] void nrerror(const std::string& message);

// Trace lines are composed by the engine and handed to a sink. The product's sink discards
// them; a test may install its own to see what was composed.
using TraceSink = void (*)(void* context, std::string_view line);
void setTraceSink(TraceSink sink, void* context);
void trace(std::string_view line);

// The text the engine reports for exhausted memory.
inline constexpr const char* kBadAllocText = "bad allocation";

}  // namespace lumerise
