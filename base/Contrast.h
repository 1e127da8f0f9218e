#pragma once

#include <QColor>

// How far apart two colours look, by the WCAG 2 relative-luminance formula, and colours picked to
// stay readable on a given background.
namespace Contrast {

// WCAG's minimum for ordinary text, and for lines and controls that must be seen.
inline constexpr double forText = 4.5;
inline constexpr double forGraphics = 3.0;

// The colour's relative luminance: 0 for black, 1 for white; its alpha is not considered.
[[nodiscard]] double luminance(const QColor& color);
// The contrast ratio of two opaque colours, from 1 (the same) to 21 (black on white).
[[nodiscard]] double ratio(const QColor& a, const QColor& b);
// `wanted`, mixed with black or white as little as it takes to reach `minimum` against
// `background`; the mix that comes closest where no mix reaches it.
[[nodiscard]] QColor readable(const QColor& wanted, const QColor& background, double minimum);

} // namespace Contrast
