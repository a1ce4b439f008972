#pragma once

// The failure kinds that more than one layer throws or tells apart. Kept
// to the standard library so that every layer may include it.

#include <stdexcept>

namespace orvanta {

// A broken assumption of the program itself: a value of the wrong type, an
// unimplemented path, a missing precondition. Never retried, since trying
// again cannot mend it.
class ProgramDefect : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

}  // namespace orvanta
