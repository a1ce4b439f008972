#pragma once

// The program library's one entry point. The executable's entry
// (src/main.cpp) claims the single instance before any of Qt is loaded and
// loads this library, which holds the rest of the program and links Qt,
// only when the start is to run: a start that hands over ends without it.

#include "platform/desktop/instance_claim.h"

namespace orvanta {

// Found in the library by name: C linkage keeps the name plain.
inline constexpr char programEntryName[] = "orvantaRunProgram";
// Where the library lies, from the executable's folder: the build tree is
// laid out as the installed program is.
inline constexpr char programLibraryFromExecutable[] = "../lib/orvanta/program/liborvanta_program.so";

}  // namespace orvanta

extern "C" {
// Runs the program and gives its exit status. `claim` is the entry's claim
// of the single instance, or null when the entry left the claim to the
// program (a start with arguments the entry does not read).
using OrvantaRunProgram = int(int argc, char** argv, const orvanta::InstanceClaim* claim);
__attribute__((visibility("default"))) OrvantaRunProgram orvantaRunProgram;
}
