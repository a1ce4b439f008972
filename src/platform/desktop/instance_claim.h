#pragma once

// The start's side of the single instance, in the standard library and the
// system's calls alone: the program's entry runs it before Qt is loaded, so
// that a start that only hands its request over ends without paying for
// loading Qt at all. single_instance.h builds the running program's side,
// and its Qt names, on these.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvanta {

// Every hand-over line begins so; encodeHandover and parseHandover say the
// rest.
inline constexpr std::string_view handoverPrefix = "orvanta 1 toggle";
inline constexpr std::size_t handoverLineLimit = 512;
inline constexpr std::size_t activationTokenLimit = 256;

// Short printable ASCII without spaces, quotes or backslashes: tokens are
// carried verbatim into X11 properties and startup messages.
bool isCarriableToken(std::string_view token);
// The toggle line, "orvanta 1 toggle\n" or "orvanta 1 toggle <token>\n";
// a token that cannot be carried is left out.
std::string toggleLine(std::string_view token);
// The launcher's activation token of this start: DESKTOP_STARTUP_ID, else
// XDG_ACTIVATION_TOKEN, when carriable; empty otherwise.
std::string activationTokenFromEnvironment();

// The instance's socket and lock file, as the file system's bytes.
struct InstancePaths {
  std::string socket;
  std::string lock;
};

// The paths for this user and display: in XDG_RUNTIME_DIR when it is a
// private folder of ours, else in a 0700 folder of our own under TMPDIR
// (or /tmp). Nothing when neither can be had safely.
std::optional<InstancePaths> instancePathsFromEnvironment();

// What a start's claim came to.
struct InstanceClaim {
  enum class Outcome { primary, handedOver };
  Outcome outcome = Outcome::primary;
  // The lock file, held open (and locked) for the whole run by the start
  // that took the lock; -1 otherwise.
  int lockFd = -1;
  // Whether the primary start is to take requests on the socket: it holds
  // the lock, or takes a hung holder's place. Not when no lock file could
  // be had: then nothing is shared.
  bool listen = false;
};

// Takes the lock, or hands `line` to the lock's holder over the socket.
// Without a line, finding the lock taken is enough. While the lock stays
// taken and nobody answers (a holder starting or ending), tries again every
// 25 ms; after `patience` the start is primary all the same, to listen in
// the hung holder's place. Blocks.
InstanceClaim claimInstance(const InstancePaths& paths, const std::optional<std::string>& line,
                            std::chrono::milliseconds patience);

// Connects to the socket and writes `line`; false when nobody accepts it
// within a quarter of a second or the write fails.
bool handOverLine(const std::string& socketPath, std::string_view line);

}  // namespace orvanta
