#pragma once

namespace orvanta {

// Our choice of spacing for the panel, in logical pixels: one value per
// gap, kept here so that every section's edges and every row's text line
// up with each other.
inline constexpr int kPadX = 20;      // left and right of every section
inline constexpr int kRowInset = 10;  // list margin; rows pad by the same again

}  // namespace orvanta
