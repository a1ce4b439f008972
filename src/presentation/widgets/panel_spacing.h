#pragma once

namespace orvanta {

// Spacing the design leaves open, in logical pixels, that the sections and
// the rows inside them share.
inline constexpr int kPadX = 20;      // left and right of every section
inline constexpr int kRowInset = 10;  // list margin; rows pad by the same again

}  // namespace orvanta
