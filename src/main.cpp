// Orvanta's entry. Every press of a desktop shortcut bound to `orvanta`
// starts it, and nearly every such start only hands a toggle over to the
// running program and ends; loading Qt would cost such a start several
// times its work. So the entry links no Qt: it claims the single instance
// in plain system calls and loads the program library, which holds the
// rest of the program, only when this start is the one to run.

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "app/program.h"
#include "platform/desktop/instance_claim.h"

namespace {

// The library beside the executable, found through the executable's own
// path, whatever the folder it was started from.
std::string programLibraryPath() {
  std::string executable(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", executable.data(), executable.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= executable.size()) return {};
  executable.resize(static_cast<std::size_t>(length));
  return executable.substr(0, executable.rfind('/') + 1) + orvanta::programLibraryFromExecutable;
}

// The one line a failed start-up leaves, as the program's own start-up
// failures are told (app/start_up.h).
int startUpFailed(std::string what) {
  if (const char* reason = ::dlerror()) what += std::string(": ") + reason;
  for (char& c : what) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::fprintf(stderr, "orvanta: start-up failed: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  using orvanta::InstanceClaim;
  // The entry claims for a start it can read in full: no arguments, or only
  // the login entry's --hidden. Any other start is left to the program.
  bool readable = true, hidden = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--hidden") == 0) {
      hidden = true;
    } else {
      readable = false;
    }
  }
  std::optional<InstanceClaim> claim;
  if (readable) {
    // One program per user and display. A later start only passes its
    // request on and ends, before Qt, a window or a connection of its own
    // exists; the login entry's start has nothing to ask and just ends.
    if (const auto paths = orvanta::instancePathsFromEnvironment()) {
      std::optional<std::string> line;
      if (!hidden) line = orvanta::toggleLine(orvanta::activationTokenFromEnvironment());
      claim = orvanta::claimInstance(*paths, line, std::chrono::seconds(3));
      if (claim->outcome == InstanceClaim::Outcome::handedOver) return 0;
    } else {
      // Nowhere safe to meet: nothing is shared, every start runs.
      claim = InstanceClaim{};
    }
  }

  const std::string library = programLibraryPath();
  void* program = library.empty() ? nullptr : ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!program) return startUpFailed("the program library cannot be loaded");
  auto* run = reinterpret_cast<OrvantaRunProgram*>(::dlsym(program, orvanta::programEntryName));
  if (!run) return startUpFailed("the program library has no entry");
  return run(argc, argv, claim ? &*claim : nullptr);
}
