// The engine's two explicit roundings. Everything else converts by truncation toward zero.
#pragma once

#include <cmath>

namespace lumerise {

// Nearest integer, halves rounded up (2.5 -> 3, -2.5 -> -2).
inline int roundHalfUp(double v) { return static_cast<int>(std::floor(v + 0.5)); }

// Nearest integer, halves rounded away from zero (2.5 -> 3, -2.5 -> -3).
inline int roundAway(double v) {
    return static_cast<int>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

}  // namespace lumerise
