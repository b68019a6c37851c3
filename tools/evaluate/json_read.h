// A small JSON reader for the lines varnolt-analyse prints: enough of the grammar for its own
// output (objects, arrays, strings with escapes, numbers, true, false, null).
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace varnolt::evaluate {

struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
    bool boolean = false;
    double number = 0.0;
    std::string text;
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;

    // The member, or a null value when there is none (or this is no object).
    const JsonValue& operator[](const std::string& name) const;
    bool isNull() const { return kind == Kind::Null; }
    double num(double fallback = 0.0) const { return kind == Kind::Number ? number : fallback; }
    std::vector<double> numbers() const;  // the numbers of an array (nulls skipped)
};

class JsonError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Parses one JSON text; raises JsonError on malformed input.
JsonValue parseJson(const std::string& text);

}  // namespace varnolt::evaluate
