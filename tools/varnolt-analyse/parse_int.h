// Strict integer text: what the command line, batch lists and word file headers accept.
#pragma once

#include <charconv>
#include <optional>
#include <string>

namespace varnolt::tools {

// A decimal int with an optional sign and nothing else around it; nothing for any other text.
inline std::optional<int> parseInt(const std::string& text) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+') ++begin;
    int value = 0;
    const auto res = std::from_chars(begin, end, value);
    if (begin == end || res.ec != std::errc() || res.ptr != end) return std::nullopt;
    return value;
}

}  // namespace varnolt::tools
